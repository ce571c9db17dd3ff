// The run sequence seen from outside: exit codes and the exact messages of the
// built program.

#include "fixtures/Ob4Run.h"
#include "fixtures/TempDir.h"
#include "fixtures/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every tool name the verbose listing must print, in this exact order; the whole sequence is
// compared, so adding, removing or reordering a tool in the program means editing this array too.
const char* const kRegistryOrder[] = {
    "Cropping",
    "Inversion",
    "ColorMultiplication",
    "ColorAddition",
    "GaussianLowPass",
    "Gradient",
    "Laplacian",
    "CannyEdges",
    "Thresholding",
    "FloodFilling",
    "Median",
    "Dilation",
    "Erosion",
    "Vesselness",
    "HoleFilling",
    "TopHat",
    "SkeletonFromBinary",
    "TreeFromSkeleton",
    "TreeFromUpsizedBinary",
    "RadiiFromBinaryCrossSection",
    "RadiiFromBinaryOmnidirectional",
    "RadiiFromCrossSectionErfcMatching",
    "RadiiFromOmnidirectionalErfcMatching",
    "RadiiFromMultiscaleVesselness",
    "SmoothCenterlines",
    "SmoothRadii",
    "ExtendBranches",
    "DisjoinBranches",
    "JoinChecked",
    "ConvertBranches",
    "LevelSetChanVeseDense",
    "LevelSetChanVeseSparse",
    "LevelSetCurves",
};

// Replaces every "{d}" in the arguments by the test's folder.
std::vector<std::string> inFolder(const std::vector<std::string>& arguments,
                                  const std::string& folder) {
  std::vector<std::string> result;
  // The argument is taken by value so the replacement edits a copy, and each search starts again
  // from the beginning of it: with folder "/t", "{d}/a{d}" becomes "/t/a/t".
  for (std::string argument : arguments) {
    for (size_t at = argument.find("{d}"); at != std::string::npos; at = argument.find("{d}"))
      argument.replace(at, 3, folder);
    result.push_back(argument);
  }
  return result;
}

// Each test gets its own fixture, so every file below is written fresh into a new temporary folder
// before each test.
class CommandLineTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Eight voxels holding 0 to 7, so a threshold at Min=4 splits them evenly into four zeros and
    // four 255s, as the last test checks.
    writeVolume<uint8_t>(dir.file("a.nii"), {2, 2, 2}, {0, 1, 2, 3, 4, 5, 6, 7});
    // Same voxel type as a.nii but a different size, which triggers the size mismatch when loaded
    // next to it.
    writeVolume<uint8_t>(dir.file("big.nii"), {2, 3, 2}, std::vector<uint8_t>(12, 1));
    // Same size as a.nii but a z spacing of 2, so it loads as a channel with only a spacing
    // warning.
    writeVolume<uint8_t>(dir.file("spaced.nii"), {2, 2, 2}, std::vector<uint8_t>(8, 1),
                         {1.0, 1.0, 2.0});
    // Sixteen-bit values from 100 to 1100; the verbose info reports them as mapped from <100,
    // 1100> to <0, 255>.
    writeVolume<uint16_t>(dir.file("u16.nii"), {3, 1, 1}, {100, 600, 1100});
    writeFile(dir.file("notes.foo"), "not an image");
    // Each node line reads x y z, connection count and radius; the single branch "2 0 1" lists two
    // entries, nodes 0 and 1, placed 1.5 apart.
    writeFile(dir.file("internal.txt"), "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 2\n"
                                        "\t0 0 0 1 0\n\t1.5 0 0 1 0\n@NumberOfBranches 1\n"
                                        "\t2 0 1\n");
    // The same two-node tree in the simple format, where each branch carries its own node lines
    // instead of indices.
    writeFile(dir.file("simple.txt"), "@TreeSkeleton2014_Simple\n@NumberOfBranches 1\n"
                                      "@NumberOfNodes 2\n\t0 0 0 1 0\n\t1.5 0 0 1 0\n");
    // Identical to internal.txt except that the branch refers to node 2 while only nodes 0 and 1
    // exist, so the reader refuses it and loading the tree fails.
    writeFile(dir.file("bad.txt"), "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 2\n"
                                   "\t0 0 0 1 0\n\t1.5 0 0 1 0\n@NumberOfBranches 1\n"
                                   "\t2 0 2\n");
  }
  // Placeholders are replaced before the program is started, so the arguments it receives hold
  // real paths.
  Ob4Result run(const std::vector<std::string>& arguments) {
    return runOb4console(inFolder(arguments, dir.path()));
  }
  // Expected texts use the same "{d}" placeholder, so they can be compared literally with what the
  // program printed.
  std::string inDir(const std::string& text) { return inFolder({text}, dir.path())[0]; }
  TempDir dir;
};

} // namespace

TEST_F(CommandLineTest, ExitCodesAndStandardErrorTexts) {
  const std::string tryHelp = "Try --help for more information\n";
  const std::string failed = "Executing: Error - the method returned false\n";
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string err;
  };
  // The exit code tells which stage stopped the run: 1 help, 2 bad operand, 3 main image, 4
  // channel image, 5 tree, 6 missing output name, 7 missing algorithm, 8 unknown algorithm, 9 the
  // method failed. The bad.txt plus missing.nii case gives 3, so images are loaded before the
  // tree. Operands past 32-bit signed range, such as 2147483648, count as incorrect.
  const Case cases[] = {
      {{"--help", "-q"}, 1, ""},
      {{"-v", "/?", "-a", "Cropping"}, 1, ""},
      {{"-q", "--help"}, 2, "Incorrect operand: -q\n" + tryHelp},
      {{"-o"}, 2, tryHelp},
      {{"-a", "Cropping", "-p"}, 2, tryHelp},
      {{"-x", "abc"}, 2, "Incorrect operand: abc\n" + tryHelp},
      {{"-x=abc"}, 2, "Incorrect operand: -x\n" + tryHelp},
      {{"--fiducial-y="}, 2, "Incorrect operand: --fiducial-y\n" + tryHelp},
      {{"-x5"}, 2, "Incorrect operand: -x5\n" + tryHelp},
      {{"-z", "2147483648"}, 2, "Incorrect operand: 2147483648\n" + tryHelp},
      {{"-n=-99999999999"}, 2, "Incorrect operand: -n\n" + tryHelp},
      {{"-verbose"}, 2, "Incorrect operand: -verbose\n" + tryHelp},
      {{"-o", "x", "-a", "Cropping", "stray"}, 2, "Incorrect operand: stray\n" + tryHelp},
      {{"-i", "{d}/missing.nii", "-a", "Cropping"},
       3,
       "Aborting: Cannot load image from {d}/missing.nii\n"},
      {{"-i", "{d}/notes.foo", "-o", "x", "-a", "Cropping"},
       3,
       "Aborting: Cannot load image from {d}/notes.foo\n"},
      {{"-i", "{d}/a.nii", "-inr", "{d}/r.nii", "-o", "x", "-a", "Cropping"},
       4,
       "Aborting: Cannot load image from {d}/r.nii\n"},
      {{"-inr={d}/r.nii", "-o", "x", "-a", "Cropping"},
       4,
       "Aborting: Cannot load image from {d}/r.nii\n"},
      {{"--input-red", "{d}/r.nii", "-o", "x", "-a", "Cropping"},
       4,
       "Aborting: Cannot load image from {d}/r.nii\n"},
      {{"--input-red={d}/r.nii", "-o", "x", "-a", "Cropping"},
       4,
       "Aborting: Cannot load image from {d}/r.nii\n"},
      {{"-ing={d}/a.nii", "--input-blue", "{d}/b.nii", "-a", "Cropping"},
       4,
       "Aborting: Cannot load image from {d}/b.nii\n"},
      {{"-i", "{d}/a.nii", "-ina={d}/big.nii", "-o", "x", "-a", "Cropping"},
       4,
       "Aborting: Size of images do not match.\nAborting: Cannot load image from {d}/big.nii\n"},
      // The main image loads first, whatever the order on the line.
      {{"-inb", "{d}/big.nii", "-i", "{d}/a.nii", "-o", "x", "-a", "Cropping"},
       4,
       "Aborting: Size of images do not match.\nAborting: Cannot load image from {d}/big.nii\n"},
      {{"-i", "{d}/a.nii", "-ing", "{d}/spaced.nii", "-o", "x", "-a", "Cropping"},
       9,
       "Warning: Voxel spacing does not match in {d}/spaced.nii.\n" + failed},
      {{"-i", "{d}/a.nii", "-inr", "{d}/a.nii", "-o", "x", "-a", "Cropping"}, 9, failed},
      {{"-t", "{d}/missing.txt", "-o", "x", "-a", "Cropping"},
       5,
       "Aborting: Cannot load tree from {d}/missing.txt\n"},
      {{"--input-tree={d}/bad.txt", "-a", "Cropping"},
       5,
       "Aborting: Cannot load tree from {d}/bad.txt\n"},
      {{"-t", "{d}/a.nii", "-o", "x", "-a", "Cropping"},
       5,
       "Aborting: Cannot load tree from {d}/a.nii\n"},
      {{"-t", "{d}/bad.txt", "-i", "{d}/missing.nii"},
       3,
       "Aborting: Cannot load image from {d}/missing.nii\n"},
      {{"--input-tree", "{d}/internal.txt", "-o", "{d}/out.nii", "-a", "Cropping"}, 9, failed},
      {{"-t={d}/simple.txt", "-o", "{d}/out.nii", "-a", "Cropping"}, 9, failed},
      {{"-i", "{d}/a.nii", "-a", "Cropping"}, 6, "Aborting: Missing output file name\n"},
      {{"-o", "out.nii", "-o=", "-a", "Cropping"}, 6, "Aborting: Missing output file name\n"},
      {{"-o", "{d}/out.nii"}, 7, "Aborting: Missing algorithm name\n"},
      {{"-o", "x", "-a", "cropping"}, 8, "Aborting: Algorithm name cropping does not match\n"},
      {{"-o", "x", "-a", "-v"}, 8, "Aborting: Algorithm name -v does not match\n"},
      {{"-a", "Nothing", "-o", "{d}/out.nii", "--algorithm=Cropping"}, 9, failed},
      {{"-n", "0", "-o", "{d}/out.nii", "-a", "Cropping"}, 9, failed},
      {{"-n", "-2", "-o", "{d}/out.nii", "-a", "Cropping"}, 9, failed},
      {{"-n", "3", "-o", "{d}/out.nii", "-a", "Cropping", "-x", "0x10"}, 9, failed},
  };
  for (const Case& c : cases) {
    Ob4Result result = run(c.arguments);
    std::string line;
    // The arguments joined into one line name the failing case in each assertion message.
    for (const std::string& argument : c.arguments)
      line += argument + " ";
    EXPECT_EQ(result.exitCode, c.exitCode) << line;
    EXPECT_EQ(result.err, inDir(c.err)) << line;
    // No case may leave an output image behind, whether it stopped early or the method failed.
    EXPECT_FALSE(fileExists(dir.file("out.nii"))) << line;
  }
}

TEST_F(CommandLineTest, HelpTextLineByLine) {
  // Help is shown both with no arguments and when --help follows other options; either way the
  // exit code is 1 and nothing goes to standard error.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"-v", "--help", "-a", "x"}}) {
    Ob4Result result = run(arguments);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "");
    std::istringstream lines(result.out);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);)
      got.push_back(line);
    // 28 lines including the blank one at the end; a count mismatch stops the test before indexing
    // got[3].
    ASSERT_EQ(got.size(), 28u) << result.out;
    // The fourth line carries the build time, which changes from build to build, so only its shape
    // is checked and it is then blanked so the rest compares exactly.
    EXPECT_TRUE(std::regex_match(
        got[3], std::regex("Compilation date and time: [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} "
                           "[0-9]{2}:[0-9]{2}:[0-9]{2}")))
        << got[3];
    got[3] = "";
    const std::vector<std::string> expected = {
        "Usage: ob4console [OPTION]...",
        "Obrenta for console and batch processing",
        "Release 22.04",
        "",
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
        "  /?, --help           Display help and exit",
        "",
        "Examples:",
        "  ob4console -v -o dummy -a dummy",
        "  ob4console -i image.nii -o thresholded.nii -a Thresholding -p Min=127",
        "  ob4console -i thresholded.nii -o skelet.nii -a SkeletonFromBinary",
        "  ob4console -i skelet.nii -o tree.txt -a TreeFromSkeleton",
        "  ob4console -i image.nii -t tree.txt -o out.txt -a RadiiFromMultiscaleVesselness -p "
        "StdevMin=1 -p StdevMax=4",
        "",
    };
    EXPECT_EQ(got, expected);
  }
}

TEST_F(CommandLineTest, VerboseListingNamesEveryToolInRegistryOrder) {
  // An unknown algorithm still lets the verbose listing of every tool finish before the run stops
  // with code 8.
  Ob4Result result = run({"-v", "-o", "dummy", "-a", "dummy"});
  EXPECT_EQ(result.exitCode, 8);
  EXPECT_EQ(result.err, "Aborting: Algorithm name dummy does not match\n");
  std::istringstream lines(result.out);
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "Initializing algorithms:");
  std::vector<std::string> names;
  while (std::getline(lines, line)) {
    // A rfind anchored at position 0 is a starts-with test: four spaces mark a parameter line,
    // which must hold "name=value" and belong to a tool seen before it.
    if (line.rfind("    ", 0) == 0) {
      ASSERT_FALSE(names.empty()) << "a parameter line before any tool";
      EXPECT_NE(line.find('='), std::string::npos) << line;
    } else {
      // Any other line must start with two spaces; the rest of it is the tool's name.
      ASSERT_EQ(line.rfind("  ", 0), 0u) << line;
      names.push_back(line.substr(2));
    }
  }
  // Every tool, in the fixed registry order.
  EXPECT_EQ(names, std::vector<std::string>(std::begin(kRegistryOrder), std::end(kRegistryOrder)));
}

TEST_F(CommandLineTest, CroppingFailsWithAndWithoutAFiducialPoint) {
  // Without -v the failing method writes nothing to standard output, only the error line.
  Ob4Result quiet = run({"-a", "Cropping", "-o", "{d}/out.nii"});
  EXPECT_EQ(quiet.exitCode, 9);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "Executing: Error - the method returned false\n");

  Ob4Result verbose =
      run({"-v", "-a", "Cropping", "-o", "{d}/out.nii", "-x", "1", "-y", "2", "-z", "3"});
  EXPECT_EQ(verbose.exitCode, 9);
  const std::string tail = "\nExecuting: Cropping\nCrop is not implemented.\n";
  // Guards the substr below, which needs the output to be at least as long as the expected tail.
  ASSERT_GE(verbose.out.size(), tail.size());
  EXPECT_EQ(verbose.out.substr(verbose.out.size() - tail.size()), tail);
  EXPECT_EQ(verbose.err, "Executing: Error - the method returned false\n");
  EXPECT_FALSE(fileExists(dir.file("out.nii")));
}

TEST_F(CommandLineTest, VerboseLoadingPrintsEachImageInfo) {
  // The same 16-bit file loads as main image and red channel, so the same info block must appear
  // twice.
  Ob4Result result =
      run({"-v", "-i", "{d}/u16.nii", "-inr", "{d}/u16.nii", "-o", "x", "-a", "dummy"});
  EXPECT_EQ(result.exitCode, 8);
  const std::string info = inDir("File name: {d}/u16.nii\nOriginal voxel type: unsigned_short\n"
                                 "Mapped from <100, 1100> to <0, 255>\nDimensions: 3\n"
                                 "Image size: [3, 1, 1]\nVoxel spacing: [1, 1, 1]\n");
  // This line prints the range with six decimals, unlike the info block above it.
  const std::string mapped = "Image mapped from <100.000000, 1100.000000> to <0, 255>\n";
  const std::string both = mapped + "\n" + info + "\n";
  // Only the first two blocks are compared exactly; anything printed after them is not checked.
  EXPECT_EQ(result.out.substr(0, 2 * both.size()), both + both);
}

TEST_F(CommandLineTest, RunsThatWriteAnImage) {
  // A single slice, the only kind the PNG case accepts; the 2x2x2 a.nii written to out.png fails
  // with "holds a single slice".
  writeVolume<uint8_t>(dir.file("plane.nii"), {2, 2, 1}, {0, 1, 2, 3});
  const std::string failed = "Executing: Error - the method returned false\n";
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string err;
    std::string written; // the file that must exist afterwards, or none
    std::string outHas;  // a text standard output must hold
  };
  const Case cases[] = {
      {{"-i", "{d}/a.nii", "-o={d}/a=b.nii", "-a", "Thresholding", "-p", "Min=2"},
       0,
       "",
       "{d}/a=b.nii",
       ""},
      {{"-v", "-i", "{d}/a.nii", "-o", "{d}/out.nii", "-a", "Thresholding", "-p", "Min=5", "-p",
        "Min=7"},
       0,
       "",
       "{d}/out.nii",
       "\n  Min=5\n  Max=255\n"},
      {{"-i", "{d}/a.nii", "-o", "{d}/out.nii", "-a", "Thresholding", "-p", "Min=abc"},
       9,
       "Aborting: Parameter Min=abc is not an integer\n" + failed,
       "",
       ""},
      {{"-i", "{d}/a.nii", "-o", "{d}/out.nii", "-a", "Thresholding", "-p", "Min=9999999999"},
       9,
       "Aborting: Parameter Min=9999999999 is out of range for an integer\n" + failed,
       "",
       ""},
      {{"-i", "{d}/a.nii", "-o", "{d}/out.nii", "-a", "Thresholding", "-p", "Min=6", "-p", "Max=3"},
       9,
       failed,
       "",
       "Lower threshold cannot be greater than upper threshold."},
      {{"-i", "{d}/a.nii", "-o", "{d}/out.foo", "-a", "Thresholding"},
       9,
       "Aborting: Cannot save image to {d}/out.foo\n" + failed,
       "",
       "Could not create IO object for writing file"},
      {{"-i", "{d}/a.nii", "-o", "{d}/missing/out.nii", "-a", "Thresholding"},
       9,
       "Aborting: Cannot save image to {d}/missing/out.nii\n" + failed,
       "",
       ""},
      {{"-i", "{d}/a.nii", "-o", "{d}/out.png", "-a", "Thresholding"},
       9,
       "Aborting: Cannot save image to {d}/out.png\n" + failed,
       "",
       "holds a single slice"},
      {{"-i", "{d}/plane.nii", "-o", "{d}/plane.png", "-a", "Thresholding", "-p", "Min=2"},
       0,
       "",
       "{d}/plane.png",
       ""},
  };
  for (const Case& c : cases) {
    // Outputs of earlier cases are removed first, so the existence checks below reflect this case
    // alone.
    for (const char* name : {"out.nii", "out.foo", "out.png", "a=b.nii", "plane.png"})
      std::remove(dir.file(name).c_str());
    Ob4Result result = run(c.arguments);
    std::string line;
    for (const std::string& argument : c.arguments)
      line += argument + " ";
    EXPECT_EQ(result.exitCode, c.exitCode) << line;
    // The NIfTI library adds a line of its own before ours when it cannot open a file.
    const std::string err = inDir(c.err);
    if (err.empty())
      EXPECT_EQ(result.err, "") << line;
    else
      EXPECT_EQ(result.err.substr(result.err.size() - std::min(result.err.size(), err.size())), err)
          << line << "\n"
          << result.err;
    // An empty outHas is always found, since find of an empty string returns 0.
    EXPECT_NE(result.out.find(c.outHas), std::string::npos) << line << "\n" << result.out;
    for (const char* name : {"out.nii", "out.foo", "out.png", "a=b.nii", "plane.png"}) {
      const std::string file = dir.file(name);
      // Exactly the expected file must exist; when written is empty, inDir gives an empty path
      // that no file equals, so none of the five may exist.
      EXPECT_EQ(fileExists(file), file == inDir(c.written)) << line << ": " << name;
    }
  }
}

TEST_F(CommandLineTest, VerboseRunEndsWithTheResultAndTheExecutionTime) {
  // With Min=4 and the default Max of 255, the values 0 to 7 of a.nii split at 4.
  Ob4Result result =
      run({"-v", "-i", "{d}/a.nii", "-o", "{d}/out.nii", "-a", "Thresholding", "-p", "Min=4"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  const std::string executing = "\nExecuting: Thresholding\n  Min=4\n  Max=255\n"
                                "Image mapped from <0.000000, 255.000000> to <0, 255>\n";
  // The executing block is located first, since other verbose lines come before it.
  const size_t at = result.out.find(executing);
  ASSERT_NE(at, std::string::npos) << result.out;
  // regex_match covers everything after the block, so nothing may follow the execution time line,
  // and the time must have exactly six decimals.
  EXPECT_TRUE(std::regex_match(result.out.substr(at + executing.size()),
                               std::regex(inDir("Completed Thresholding: image saved to "
                                                "{d}/out.nii\nExecution time: [0-9]+\\.[0-9]{6} "
                                                "ms\n"))))
      << result.out.substr(at);
  // Voxels 0 to 3 fall below Min and become 0, while 4 to 7 become 255, which shows that the lower
  // bound itself is kept.
  EXPECT_EQ(readVolume(dir.file("out.nii")).voxels,
            (std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 255}));
}
