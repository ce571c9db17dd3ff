// Thresholding, FloodFilling, Median, Dilation, Erosion and HoleFilling, run
// through the built program on small volumes.

#include "cli/ImageToolRun.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

Volume line(std::vector<uint8_t> voxels) {
  return {{static_cast<unsigned>(voxels.size()), 1, 1}, voxels};
}

// 3x3, one slice:    200   0 200
//                      0 200   0
//                    200 200   0
// From the centre, face neighbours reach (1,2) and then (0,2); the corners
// touch the centre only diagonally.
Volume crossPattern(uint8_t on) {
  return {{3, 3, 1}, {on, 0, on, 0, on, 0, on, on, 0}};
}
const std::vector<uint8_t> kCrossGrown = {0, 0, 0, 0, 255, 0, 255, 255, 0};

// 5x5, one slice: columns 0-2 hold 0, columns 3-4 hold 255, and (1,2) is a
// 255 spike. A 3x3 median removes the spike and keeps the edge in place
// (erosion would move it, dilation would spread the spike).
Volume spikeAndEdge() {
  Volume v = constantVolume({5, 5, 1}, 0);
  for (unsigned y = 0; y < 5; ++y)
    for (unsigned x = 3; x < 5; ++x)
      v.voxels[voxelIndex(v.size, x, y, 0)] = 255;
  v.voxels[voxelIndex(v.size, 1, 2, 0)] = 255;
  return v;
}
std::vector<uint8_t> edgeOnly() {
  std::vector<uint8_t> expected(25, 0);
  for (unsigned y = 0; y < 5; ++y)
    for (unsigned x = 3; x < 5; ++x)
      expected[voxelIndex({5, 5, 1}, x, y, 0)] = 255;
  return expected;
}

// 5x5x5 with `inside` in the voxels whose offset d from the centre has
// |d|^2 <= limit (0: the centre alone; 2: ITK's ball of radius 1, 19 voxels;
// 3: the 3x3x3 cube) and `outside` elsewhere.
std::vector<uint8_t> aroundCentre(int limit, uint8_t inside, uint8_t outside) {
  std::vector<uint8_t> v(125, outside);
  for (int z = 0; z < 5; ++z)
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x) {
        const int d2 = (x - 2) * (x - 2) + (y - 2) * (y - 2) + (z - 2) * (z - 2);
        if (d2 <= limit)
          v[voxelIndex({5, 5, 5}, x, y, z)] = inside;
      }
  return v;
}
Volume cube(int limit, uint8_t inside, uint8_t outside) {
  return {{5, 5, 5}, aroundCentre(limit, inside, outside)};
}

// The 3x3x3 cube's shell with the centre in `hole`, the rest in `outside`.
Volume shell(uint8_t wall, uint8_t hole, uint8_t outside) {
  Volume v = cube(3, wall, outside);
  v.voxels[voxelIndex(v.size, 2, 2, 2)] = hole;
  return v;
}

struct VoxelCase {
  const char* name;
  const char* tool;
  Volume input;
  std::vector<std::string> arguments;
  std::vector<uint8_t> expected;
};

void PrintTo(const VoxelCase& c, std::ostream* os) {
  *os << c.name;
}

class EightBitToolVoxels : public testing::TestWithParam<VoxelCase> {};

TEST_P(EightBitToolVoxels, WritesExpectedVoxels) {
  const VoxelCase& c = GetParam();
  ToolRun run = runOnImage(c.tool, c.input, c.arguments);
  ASSERT_EQ(run.result.exitCode, 0) << run.result.out << run.result.err;
  EXPECT_EQ(run.result.err, "");
  ASSERT_TRUE(run.written);
  EXPECT_EQ(run.output.size, c.input.size);
  EXPECT_EQ(run.output.voxels, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EightBitToolVoxels,
    testing::Values(
        VoxelCase{"ThresholdDefaults",
                  "Thresholding",
                  line({0, 127, 128, 200, 255, 50}),
                  {},
                  {0, 0, 255, 255, 255, 0}},
        VoxelCase{"ThresholdSingleLevel",
                  "Thresholding",
                  line({99, 100, 101, 100, 0, 255}),
                  {"-p", "Min=100", "-p", "Max=100"},
                  {0, 255, 0, 255, 0, 0}},
        VoxelCase{"ThresholdMin300WrapsTo44",
                  "Thresholding",
                  line({43, 44, 45, 255, 0, 100}),
                  {"-p", "Min=300"},
                  {0, 255, 255, 255, 0, 255}},
        VoxelCase{"ThresholdMinMinus1WrapsTo255",
                  "Thresholding",
                  line({254, 255, 0, 128}),
                  {"-p", "Min=-1"},
                  {0, 255, 0, 0}},
        VoxelCase{"ThresholdMax256WrapsTo0",
                  "Thresholding",
                  line({0, 1, 0, 255}),
                  {"-p", "Min=0", "-p", "Max=256"},
                  {255, 0, 255, 0}},
        VoxelCase{"ThresholdAllInRangeIsConstant",
                  "Thresholding",
                  line({128, 200, 255, 130}),
                  {},
                  {0, 0, 0, 0}},
        VoxelCase{"FloodFaceConnected",
                  "FloodFilling",
                  crossPattern(200),
                  {"-x", "1", "-y", "1", "-z", "0"},
                  kCrossGrown},
        VoxelCase{"FloodFiducialsAllAsDefault",
                  "FloodFilling",
                  crossPattern(200),
                  {"-x", "1", "-y", "1", "-z", "0", "-p", "Fiducials=all"},
                  kCrossGrown},
        VoxelCase{"FloodMin300WrapsTo44",
                  "FloodFilling",
                  crossPattern(50),
                  {"-x", "1", "-y", "1", "-z", "0", "-p", "Min=300"},
                  kCrossGrown},
        VoxelCase{"FloodSeedValueOutOfRange",
                  "FloodFilling",
                  crossPattern(200),
                  {"-x", "1", "-y", "0", "-z", "0"},
                  std::vector<uint8_t>(9, 0)},
        VoxelCase{"FloodSeedWithoutZ",
                  "FloodFilling",
                  crossPattern(200),
                  {"-x", "1", "-y", "1"},
                  std::vector<uint8_t>(9, 0)},
        VoxelCase{"FloodSeedWithXOnly",
                  "FloodFilling",
                  crossPattern(200),
                  {"-x", "1"},
                  std::vector<uint8_t>(9, 0)},
        VoxelCase{"FloodSeedPastTheEnd",
                  "FloodFilling",
                  crossPattern(200),
                  {"-x", "3", "-y", "1", "-z", "0"},
                  std::vector<uint8_t>(9, 0)},
        VoxelCase{"FloodSeedNegative",
                  "FloodFilling",
                  crossPattern(200),
                  {"-x", "-1", "-y", "1", "-z", "0"},
                  std::vector<uint8_t>(9, 0)},
        VoxelCase{"FloodWholeImageIsConstant",
                  "FloodFilling",
                  constantVolume({3, 3, 1}, 200),
                  {"-x", "0", "-y", "0", "-z", "0"},
                  std::vector<uint8_t>(9, 0)},
        VoxelCase{"MedianRadius1", "Median", spikeAndEdge(), {}, edgeOnly()},
        VoxelCase{"MedianRadius1Point9IsRadius1",
                  "Median",
                  spikeAndEdge(),
                  {"-p", "Radius=1.9"},
                  edgeOnly()},
        VoxelCase{"MedianRadiusHalfStretchesInput",
                  "Median",
                  line({10, 60, 110, 35}),
                  {"-p", "Radius=0.5"},
                  {0, 127, 255, 63}},
        VoxelCase{"MedianRadiusMinusHalfIsRadius0",
                  "Median",
                  line({10, 60, 110, 35}),
                  {"-p", "Radius=-0.5"},
                  {0, 127, 255, 63}},
        VoxelCase{"DilationBallRadius1", "Dilation", cube(0, 255, 0), {}, aroundCentre(2, 255, 0)},
        VoxelCase{"DilationRadius1Point9IsRadius1",
                  "Dilation",
                  cube(0, 255, 0),
                  {"-p", "Radius=1.9"},
                  aroundCentre(2, 255, 0)},
        VoxelCase{"DilationRadiusHalfStretchesInput",
                  "Dilation",
                  line({10, 60, 110, 35}),
                  {"-p", "Radius=0.5"},
                  {0, 127, 255, 63}},
        VoxelCase{"ErosionBallRadius1", "Erosion", cube(3, 200, 20), {}, aroundCentre(0, 255, 0)},
        VoxelCase{"ErosionRadiusHalfStretchesInput",
                  "Erosion",
                  line({10, 60, 110, 35}),
                  {"-p", "Radius=0.5"},
                  {0, 127, 255, 63}},
        VoxelCase{"HoleFillingWhite", "HoleFilling", shell(255, 0, 0), {}, cube(3, 255, 0).voxels},
        VoxelCase{"HoleFillingBlack",
                  "HoleFilling",
                  shell(0, 255, 255),
                  {"-p", "Object=Black"},
                  cube(3, 0, 255).voxels},
        VoxelCase{"HoleFillingLowerCaseBlackIsWhite",
                  "HoleFilling",
                  shell(0, 255, 255),
                  {"-p", "Object=black"},
                  std::vector<uint8_t>(125, 255)},
        VoxelCase{"HoleFillingKeepsValuesUnscaled",
                  "HoleFilling",
                  shell(100, 0, 0),
                  {},
                  cube(3, 100, 0).voxels},
        VoxelCase{"HoleFillingConstantUnchanged",
                  "HoleFilling",
                  constantVolume({4, 3, 2}, 77),
                  {},
                  std::vector<uint8_t>(24, 77)}),
    [](const testing::TestParamInfo<VoxelCase>& info) { return std::string(info.param.name); });

struct FailureCase {
  const char* name;
  const char* tool;
  bool withImage;
  std::vector<std::string> arguments;
  std::string err;
  std::string outContains; // empty: nothing to look for
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

class EightBitToolFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(EightBitToolFailures, FailsWithoutWriting) {
  const FailureCase& c = GetParam();
  ToolRun run = c.withImage ? runOnImage(c.tool, line({0, 100, 200}), c.arguments)
                            : runImageTool(c.tool, {}, c.arguments);
  EXPECT_EQ(run.result.exitCode, 9);
  EXPECT_EQ(run.result.err, c.err);
  EXPECT_FALSE(run.written);
  if (!c.outContains.empty()) {
    EXPECT_NE(run.result.out.find(c.outContains), std::string::npos) << run.result.out;
  }
}

std::string refusedRadius(const std::string& shown) {
  return "Aborting: Parameter Radius=" + shown + " is not a valid radius\n" + kToolFailedText;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EightBitToolFailures,
    testing::Values(
        FailureCase{"ThresholdingNoImage", "Thresholding", false, {}, kToolFailedText, ""},
        FailureCase{"FloodFillingNoImage", "FloodFilling", false, {"-x", "0"}, kToolFailedText, ""},
        FailureCase{"MedianNoImage", "Median", false, {}, kToolFailedText, ""},
        FailureCase{"DilationNoImage", "Dilation", false, {}, kToolFailedText, ""},
        FailureCase{"ErosionNoImage", "Erosion", false, {}, kToolFailedText, ""},
        FailureCase{"HoleFillingNoImage", "HoleFilling", false, {}, kToolFailedText, ""},
        FailureCase{"ThresholdMinAboveMax",
                    "Thresholding",
                    true,
                    {"-p", "Min=200", "-p", "Max=100"},
                    kToolFailedText,
                    "Lower threshold cannot be greater than upper threshold."},
        FailureCase{"FloodFillingNoFiducial", "FloodFilling", true, {}, kToolFailedText, ""},
        FailureCase{
            "MedianRadiusMinus1", "Median", true, {"-p", "Radius=-1"}, refusedRadius("-1"), ""},
        FailureCase{
            "MedianRadiusNaN", "Median", true, {"-p", "Radius=nan"}, refusedRadius("nan"), ""},
        FailureCase{
            "MedianRadiusInfinite", "Median", true, {"-p", "Radius=inf"}, refusedRadius("inf"), ""},
        FailureCase{"MedianRadiusTooLargeToCount",
                    "Median",
                    true,
                    {"-p", "Radius=2e6"},
                    refusedRadius("2e+06"),
                    ""},
        FailureCase{
            "DilationRadiusMinus2", "Dilation", true, {"-p", "Radius=-2"}, refusedRadius("-2"), ""},
        FailureCase{"DilationRadiusBeyond64Bits",
                    "Dilation",
                    true,
                    {"-p", "Radius=1e20"},
                    refusedRadius("1e+20"),
                    ""},
        FailureCase{"ErosionRadiusMinusInfinite",
                    "Erosion",
                    true,
                    {"-p", "Radius=-inf"},
                    refusedRadius("-inf"),
                    ""},
        FailureCase{"ErosionRadiusMinus1Point5",
                    "Erosion",
                    true,
                    {"-p", "Radius=-1.5"},
                    refusedRadius("-1.5"),
                    ""}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Verbose runs: the parameters echoed in read order, the rescale line, and the
// line of the saved file.
struct VerboseCase {
  const char* name;
  const char* tool;
  std::vector<std::string> arguments;
  std::string printed; // "OUT" stands for the output file name
};

void PrintTo(const VerboseCase& c, std::ostream* os) {
  *os << c.name;
}

class EightBitToolVerbose : public testing::TestWithParam<VerboseCase> {};

TEST_P(EightBitToolVerbose, PrintsReadsAndResult) {
  const VerboseCase& c = GetParam();
  ToolRun run = runOnImage(c.tool, line({0, 100, 200, 150}), c.arguments);
  EXPECT_EQ(toolOutput(run.result.out, c.tool), withOutputName(c.printed, run.outputFile));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EightBitToolVerbose,
    testing::Values(
        VerboseCase{"Thresholding",
                    "Thresholding",
                    {"-v", "-p", "Min=300"},
                    "  Min=300\n  Max=255\nImage mapped from <0.000000, 255.000000> to <0, 255>\n"
                    "Completed Thresholding: image saved to OUT\n"},
        VerboseCase{"FloodFillingReadsBeforeItFails",
                    "FloodFilling",
                    {"-v"},
                    "  Min=128\n  Max=255\n  Fiducials=current\n"},
        VerboseCase{"FloodFilling",
                    "FloodFilling",
                    {"-v", "-x", "2", "-y", "0", "-z", "0", "-p", "Fiducials=all"},
                    "  Min=128\n  Max=255\n  Fiducials=all\n"
                    "Image mapped from <0.000000, 1.000000> to <0, 255>\n"
                    "Completed FloodFilling: image saved to OUT\n"},
        VerboseCase{"Median",
                    "Median",
                    {"-v", "-p", "Radius=0.5"},
                    "  Radius=0.5\nImage mapped from <0.000000, 200.000000> to <0, 255>\n"
                    "Completed Median: image saved to OUT\n"},
        VerboseCase{"RefusedRadius", "Erosion", {"-v", "-p", "Radius=-3"}, "  Radius=-3\n"},
        VerboseCase{"HoleFillingDoesNotRescale",
                    "HoleFilling",
                    {"-v"},
                    "  Object=White\nCompleted HoleFilling: image saved to OUT\n"}),
    [](const testing::TestParamInfo<VerboseCase>& info) { return std::string(info.param.name); });

TEST(EightBitToolVerbose, NoParameterIsReadWithoutImage) {
  for (const char* tool : {"Thresholding", "FloodFilling", "Median", "HoleFilling"}) {
    ToolRun run = runImageTool(tool, {}, {"-v", "-x", "0"});
    EXPECT_EQ(toolOutput(run.result.out, tool), "") << tool;
  }
}

TEST(EightBitTools, ResultKeepsTheInputGeometry) {
  Volume input = spikeAndEdge();
  input.spacing = {0.5, 2.0, 3.0};
  ToolRun run = runOnImage("Median", input);
  ASSERT_TRUE(run.written);
  EXPECT_EQ(run.output.spacing, input.spacing);
  EXPECT_EQ(run.output.voxels, edgeOnly());
}

} // namespace
