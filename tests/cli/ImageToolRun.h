#pragma once

#include "fixtures/Ob4Run.h"
#include "fixtures/TestImages.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One run of an image tool on small volumes written for it: each input goes to
// its own file in a fresh folder, given with its option ("-i", "-inr", ...),
// and the result is read back when the run wrote it.

struct Volume {
  Size3 size{};
  std::vector<uint8_t> voxels;
  Spacing3 spacing{1.0, 1.0, 1.0};
};

struct ToolRun {
  Ob4Result result;
  std::string outputFile; // the name given with -o (gone after the run)
  bool written = false;
  ReadVolume output;
};

// Runs `-a tool -o <folder>/out.<extension>` with the inputs and the extra
// arguments (parameters, fiducial, -v) after them.
ToolRun runImageTool(const std::string& tool,
                     const std::vector<std::pair<std::string, Volume>>& inputs,
                     const std::vector<std::string>& arguments = {},
                     const std::string& extension = "mha");

// The same for the main image alone.
ToolRun runOnImage(const std::string& tool, const Volume& image,
                   const std::vector<std::string>& arguments = {});

// A volume of one value.
Volume constantVolume(Size3 size, uint8_t value);

// Voxel index in buffer order (x fastest).
inline size_t voxelIndex(const Size3& size, unsigned x, unsigned y, unsigned z) {
  return (static_cast<size_t>(z) * size[1] + y) * size[0] + x;
}

// The standard error of a failed tool run without a message of its own.
inline const char* kToolFailedText = "Executing: Error - the method returned false\n";

// What the run printed on standard output for the tool itself: from after its
// "Executing:" line up to the "Execution time:" line, or to the end when the
// tool failed.
std::string toolOutput(const std::string& out, const std::string& tool);

// `text` with every "OUT" replaced by the output file name.
std::string withOutputName(std::string text, const std::string& outputFile);
