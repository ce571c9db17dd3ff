/*
 * Prints the fixed usage text, one line per entry, with the build's compile date and time in place
 * of the null entry.
 */
#include "console/HelpText.h"

#include <cstdio>

void printhelp_local() {
  // Entries ending in "\n" print an extra blank line, since each line also gets its own newline;
  // the last example is two adjacent literals joined into one line.
  static const char* const kLines[] = {
      "Usage: ob4console [OPTION]...",
      "Obrenta for console and batch processing",
      "Release 22.04",
      nullptr, // the build's date and time
      "Options:",
      "  -a, --algorithm      Name of the algorithm",
      "  -i, --input <file>   Input image",
      "  -inr, --input-red    Red channel image",
      "  -ing, --input-green  Green channel image",
      "  -inb, --input-blue   Blue channel image",
      "  -ina, --input-alpha  Alpha channel image",
      "  -o, --output <file>  Output image or tree",
      "  -t, --input-tree     Input tree",
      "  -p, --set-parameter  Set parameter, e.g. -p Sigma=1",
      "  -x, --fiducial-x     x coordinate in integer, voxel space",
      "  -y, --fiducial-y     y coordinate in integer, voxel space",
      "  -z, --fiducial-z     z coordinate in integer, voxel space",
      "  -v, --verbose        Verbose mode",
      "  -n, --num-threads    Number of ITK threads - defaults to maximum available",
      "  /?, --help           Display help and exit\n",
      "Examples:",
      "  ob4console -v -o dummy -a dummy",
      "  ob4console -i image.nii -o thresholded.nii -a Thresholding -p Min=127",
      "  ob4console -i thresholded.nii -o skelet.nii -a SkeletonFromBinary",
      "  ob4console -i skelet.nii -o tree.txt -a TreeFromSkeleton",
      "  ob4console -i image.nii -t tree.txt -o out.txt -a RadiiFromMultiscaleVesselness -p "
      "StdevMin=1 -p StdevMax=4\n",
  };
  for (const char* line : kLines) {
    // The date and time are fixed when this file is compiled, not when the program runs.
    if (line == nullptr)
      std::printf("Compilation date and time: %s %s\n", __DATE__, __TIME__);
    else
      std::printf("%s\n", line);
  }
}
