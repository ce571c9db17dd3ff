// Thresholding, FloodFilling, Median, Dilation, Erosion and HoleFilling, run
// through the built program on small volumes.

#include "cli/ImageToolRun.h"

#include <gtest/gtest.h>

namespace {

// 3x3, one slice:    200   0 200
//                      0 200   0
//                    200 200   0
// From the centre, face neighbours reach (1,2) and then (0,2); the corners
// touch the centre only diagonally.
Volume crossPattern(uint8_t on) {
  // Rows in order y = 0, 1, 2, so (x, y) is entry x + 3y: the centre is entry 4, (1,2) is 7 and
  // (0,2) is 6.
  return {{3, 3, 1}, {on, 0, on, 0, on, 0, on, on, 0}};
}
// The region grown from the centre, written as 255 in entries 4, 6 and 7; the corners at entries 0
// and 2 stay 0 because they touch the centre only diagonally.
const std::vector<uint8_t> kCrossGrown = {0, 0, 0, 0, 255, 0, 255, 255, 0};
// All nine voxels 0: expected when the seed is incomplete, outside the image or on a value out of
// range, and for a constant image, whose result is constant and comes out as 0.
const std::vector<uint8_t> kNothingGrown(9, 0);
// Seed at x=1, y=1, z=0, the centre of crossPattern; seedAnd puts these options before any others.
const std::vector<std::string> kCentreSeed = {"-x", "1", "-y", "1", "-z", "0"};

// 5x5, one slice: columns 0-2 hold 0, columns 3-4 hold 255, and (1,2) is a
// 255 spike. A 3x3 median removes the spike and keeps the edge in place
// (erosion would move it, dilation would spread the spike).
Volume spikeAndEdge() {
  // Starts all 0, the background of columns 0-2.
  Volume v = constantVolume({5, 5, 1}, 0);
  for (unsigned y = 0; y < 5; ++y)
    for (unsigned x = 3; x < 5; ++x)
      v.voxels[voxelIndex(v.size, x, y, 0)] = 255;
  // The spike's 3x3 window holds one 255 among nine, so its median is 0; at (2,2) the window holds
  // column 3's three 255s and the spike, four of nine, so the edge does not move left; at (3,y)
  // six of nine are 255.
  v.voxels[voxelIndex(v.size, 1, 2, 0)] = 255;
  return v;
}
// spikeAndEdge without the spike at (1,2): the output expected of a radius 1 median.
std::vector<uint8_t> edgeOnly() {
  std::vector<uint8_t> expected(25, 0);
  for (unsigned y = 0; y < 5; ++y)
    for (unsigned x = 3; x < 5; ++x)
      expected[voxelIndex({5, 5, 1}, x, y, 0)] = 255;
  return expected;
}

// Values 10..110: radius 0 leaves them as they are, and the rescale stretches
// them to 0..255.
Volume unevenLine() {
  // Four voxels on one row, 10 to 110. Radii that truncate to 0, such as 0.5 and -0.5, leave them
  // as they are, so only the final stretch shows in the output; 1.9 truncates to 1.
  return line({10, 60, 110, 35});
}
// (v-10)*255/100, truncated: 60 gives 127.5 so 127, and 35 gives 63.75 so 63.
const std::vector<uint8_t> kUnevenStretched = {0, 127, 255, 63};

// 5x5x5 with `inside` in the voxels whose offset d from the centre has
// |d|^2 <= limit (0: the centre alone; 2: ITK's ball of radius 1, 19 voxels;
// 3: the 3x3x3 cube) and `outside` elsewhere.
std::vector<uint8_t> aroundCentre(int limit, uint8_t inside, uint8_t outside) {
  // 125 is 5x5x5; every voxel starts as outside, and those near the centre are overwritten below.
  std::vector<uint8_t> v(125, outside);
  for (int z = 0; z < 5; ++z)
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x) {
        // Squared offset from (2,2,2): face neighbours give 1, edge neighbours 2 and corners 3, so
        // limit 2 counts 1+6+12 = 19 voxels and limit 3 counts 27.
        const int d2 = (x - 2) * (x - 2) + (y - 2) * (y - 2) + (z - 2) * (z - 2);
        if (d2 <= limit)
          v[voxelIndex({5, 5, 5}, x, y, z)] = inside;
      }
  return v;
}
// Dilating cube(0) by the default ball gives aroundCentre(2); eroding cube(3, 200, 20) keeps only
// the centre, whose whole ball lies in the cube, and the stretch from 20..200 writes it as 255 and
// the rest as 0.
Volume cube(int limit, uint8_t inside, uint8_t outside) {
  return {{5, 5, 5}, aroundCentre(limit, inside, outside)};
}

// The 3x3x3 cube's shell in `wall`, its centre in `hole`, the rest in
// `outside`. The centre is a hole of the wall: it does not reach the border.
Volume shell(uint8_t wall, uint8_t hole, uint8_t outside) {
  // The 27-voxel cube spans 1..3 on each axis, leaving a one-voxel border of outside that reaches
  // the image edge.
  Volume v = cube(3, wall, outside);
  // Only the centre changes, so the hole is enclosed on all sides by the wall. HoleFilling gives
  // it the wall's value; with Object=black, not Black, the 255 voxels are the objects, the 0 wall
  // is their hole, and all 125 come out 255.
  v.voxels[voxelIndex(v.size, 2, 2, 2)] = hole;
  return v;
}

// Each case runs one tool on a main image and compares the written voxels.
class EightBitToolVoxels : public testing::TestWithParam<VoxelCase> {};

TEST_P(EightBitToolVoxels, WritesExpectedVoxels) {
  expectVoxels(GetParam());
}

// Takes its arguments by value, so the caller's list is untouched and the seed comes first.
std::vector<std::string> seedAnd(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), kCentreSeed.begin(), kCentreSeed.end());
  return arguments;
}

// Default levels keep 128..255, so 127 gives 0 and 128 gives 255. Levels outside 0..255 wrap
// modulo 256: Min=300 becomes 44, Min=-1 becomes 255 and Max=256 becomes 0. When every voxel is in
// range the result is constant and comes out as 0. In the floods, crossPattern(50) grows nothing
// under the default Min 128 but grows with Min=300, that is 44; a seed missing y or z, past column
// 2, negative, or on a 0 voxel grows nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, EightBitToolVoxels,
    testing::Values(VoxelCase{"ThresholdDefaults",
                              "Thresholding",
                              mainImage(line({0, 127, 128, 200, 255, 50})),
                              {},
                              {0, 0, 255, 255, 255, 0}},
                    VoxelCase{"ThresholdSingleLevel",
                              "Thresholding",
                              mainImage(line({99, 100, 101, 100, 0, 255})),
                              {"-p", "Min=100", "-p", "Max=100"},
                              {0, 255, 0, 255, 0, 0}},
                    VoxelCase{"ThresholdMin300WrapsTo44",
                              "Thresholding",
                              mainImage(line({43, 44, 45, 255, 0, 100})),
                              {"-p", "Min=300"},
                              {0, 255, 255, 255, 0, 255}},
                    VoxelCase{"ThresholdMinMinus1WrapsTo255",
                              "Thresholding",
                              mainImage(line({254, 255, 0, 128})),
                              {"-p", "Min=-1"},
                              {0, 255, 0, 0}},
                    VoxelCase{"ThresholdMax256WrapsTo0",
                              "Thresholding",
                              mainImage(line({0, 1, 0, 255})),
                              {"-p", "Min=0", "-p", "Max=256"},
                              {255, 0, 255, 0}},
                    VoxelCase{"ThresholdAllInRangeIsConstant",
                              "Thresholding",
                              mainImage(line({128, 200, 255, 130})),
                              {},
                              {0, 0, 0, 0}},
                    VoxelCase{"FloodFaceConnected", "FloodFilling", mainImage(crossPattern(200)),
                              kCentreSeed, kCrossGrown},
                    VoxelCase{"FloodFiducialsAllAsDefault", "FloodFilling",
                              mainImage(crossPattern(200)), seedAnd({"-p", "Fiducials=all"}),
                              kCrossGrown},
                    VoxelCase{"FloodMin300WrapsTo44", "FloodFilling", mainImage(crossPattern(50)),
                              seedAnd({"-p", "Min=300"}), kCrossGrown},
                    VoxelCase{"FloodBelowDefaultMin", "FloodFilling", mainImage(crossPattern(50)),
                              kCentreSeed, kNothingGrown},
                    VoxelCase{"FloodSeedValueOutOfRange",
                              "FloodFilling",
                              mainImage(crossPattern(200)),
                              {"-x", "1", "-y", "0", "-z", "0"},
                              kNothingGrown},
                    VoxelCase{"FloodSeedWithoutZ",
                              "FloodFilling",
                              mainImage(crossPattern(200)),
                              {"-x", "1", "-y", "1"},
                              kNothingGrown},
                    VoxelCase{"FloodSeedWithXOnly",
                              "FloodFilling",
                              mainImage(crossPattern(200)),
                              {"-x", "1"},
                              kNothingGrown},
                    VoxelCase{"FloodSeedPastTheEnd",
                              "FloodFilling",
                              mainImage(crossPattern(200)),
                              {"-x", "3", "-y", "1", "-z", "0"},
                              kNothingGrown},
                    VoxelCase{"FloodSeedNegative",
                              "FloodFilling",
                              mainImage(crossPattern(200)),
                              {"-x", "-1", "-y", "1", "-z", "0"},
                              kNothingGrown},
                    VoxelCase{"FloodWholeImageIsConstant", "FloodFilling",
                              mainImage(constantVolume({3, 3, 1}, 200)), kCentreSeed,
                              kNothingGrown},
                    VoxelCase{"MedianRadius1", "Median", mainImage(spikeAndEdge()), {}, edgeOnly()},
                    VoxelCase{"MedianKeepsTheGrid",
                              "Median",
                              mainImage(withSpacing(spikeAndEdge(), {0.5, 2.0, 3.0})),
                              {},
                              edgeOnly()},
                    VoxelCase{"MedianRadius1Point9IsRadius1",
                              "Median",
                              mainImage(spikeAndEdge()),
                              {"-p", "Radius=1.9"},
                              edgeOnly()},
                    VoxelCase{"MedianRadiusHalfIsRadius0",
                              "Median",
                              mainImage(unevenLine()),
                              {"-p", "Radius=0.5"},
                              kUnevenStretched},
                    VoxelCase{"MedianRadiusMinusHalfIsRadius0",
                              "Median",
                              mainImage(unevenLine()),
                              {"-p", "Radius=-0.5"},
                              kUnevenStretched},
                    VoxelCase{"DilationBallRadius1",
                              "Dilation",
                              mainImage(cube(0, 255, 0)),
                              {},
                              aroundCentre(2, 255, 0)},
                    VoxelCase{"DilationRadius1Point9IsRadius1",
                              "Dilation",
                              mainImage(cube(0, 255, 0)),
                              {"-p", "Radius=1.9"},
                              aroundCentre(2, 255, 0)},
                    VoxelCase{"DilationRadiusHalfIsRadius0",
                              "Dilation",
                              mainImage(unevenLine()),
                              {"-p", "Radius=0.5"},
                              kUnevenStretched},
                    VoxelCase{"ErosionBallRadius1",
                              "Erosion",
                              mainImage(cube(3, 200, 20)),
                              {},
                              aroundCentre(0, 255, 0)},
                    VoxelCase{"ErosionRadiusHalfIsRadius0",
                              "Erosion",
                              mainImage(unevenLine()),
                              {"-p", "Radius=0.5"},
                              kUnevenStretched},
                    VoxelCase{"HoleFillingWhite",
                              "HoleFilling",
                              mainImage(shell(255, 0, 0)),
                              {},
                              cube(3, 255, 0).voxels},
                    VoxelCase{"HoleFillingBlack",
                              "HoleFilling",
                              mainImage(shell(0, 255, 255)),
                              {"-p", "Object=Black"},
                              cube(3, 0, 255).voxels},
                    // Lower case is not "Black": the objects are the 255 voxels, and the
                    // 0 wall is their hole.
                    VoxelCase{"HoleFillingLowerCaseBlackIsWhite",
                              "HoleFilling",
                              mainImage(shell(0, 255, 255)),
                              {"-p", "Object=black"},
                              std::vector<uint8_t>(125, 255)},
                    VoxelCase{"HoleFillingKeepsValuesUnscaled",
                              "HoleFilling",
                              mainImage(shell(100, 0, 0)),
                              {},
                              cube(3, 100, 0).voxels},
                    VoxelCase{"HoleFillingConstantUnchanged",
                              "HoleFilling",
                              mainImage(constantVolume({4, 3, 2}, 77)),
                              {},
                              std::vector<uint8_t>(24, 77)}),
    CaseName());

// Each case expects the run to fail, print the given error text and write nothing.
class EightBitToolFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(EightBitToolFailures, FailsWithoutWriting) {
  expectFailure(GetParam());
}

// The expected error for a refused radius: the rejection line, then the common tool-failed text.
// shown is the value as the program prints it, so 2e6 appears as 2e+06 and 1e20 as 1e+20.
std::string refusedRadius(const std::string& shown) {
  return "Aborting: Parameter Radius=" + shown + " is not a valid radius\n" + kToolFailedText;
}

// A valid image, so these failures come from parameters or a missing seed rather than from
// loading.
const Inputs kSomeImage = mainImage(line({0, 100, 200}));

// Radii that truncate to 0 pass, as the voxel cases show, but -1, -1.5 and -2 are refused, as are
// NaN, both infinities, 2e6 and 1e20. ThresholdMinAboveMax is the only case with a non-empty last
// field, the threshold message.
INSTANTIATE_TEST_SUITE_P(
    Cases, EightBitToolFailures,
    testing::Values(
        FailureCase{"ThresholdingNoImage",
                    "Thresholding",
                    {},
                    {},
                    missingInput("Thresholding", kMainImage),
                    ""},
        FailureCase{"FloodFillingNoImage",
                    "FloodFilling",
                    {},
                    kCentreSeed,
                    missingInput("FloodFilling", kMainImage),
                    ""},
        FailureCase{"MedianNoImage", "Median", {}, {}, missingInput("Median", kMainImage), ""},
        FailureCase{
            "DilationNoImage", "Dilation", {}, {}, missingInput("Dilation", kMainImage), ""},
        FailureCase{"ErosionNoImage", "Erosion", {}, {}, missingInput("Erosion", kMainImage), ""},
        FailureCase{"HoleFillingNoImage",
                    "HoleFilling",
                    {},
                    {},
                    missingInput("HoleFilling", kMainImage),
                    ""},
        FailureCase{"ThresholdMinAboveMax",
                    "Thresholding",
                    kSomeImage,
                    {"-p", "Min=200", "-p", "Max=100"},
                    kToolFailedText,
                    "Lower threshold cannot be greater than upper threshold."},
        FailureCase{"FloodFillingNoFiducial",
                    "FloodFilling",
                    kSomeImage,
                    {},
                    missingInput("FloodFilling", kFiducialPoint),
                    ""},
        FailureCase{"MedianRadiusMinus1",
                    "Median",
                    kSomeImage,
                    {"-p", "Radius=-1"},
                    refusedRadius("-1"),
                    ""},
        FailureCase{"MedianRadiusNaN",
                    "Median",
                    kSomeImage,
                    {"-p", "Radius=nan"},
                    refusedRadius("nan"),
                    ""},
        FailureCase{"MedianRadiusInfinite",
                    "Median",
                    kSomeImage,
                    {"-p", "Radius=inf"},
                    refusedRadius("inf"),
                    ""},
        FailureCase{"MedianRadiusTooLargeToCount",
                    "Median",
                    kSomeImage,
                    {"-p", "Radius=2e6"},
                    refusedRadius("2e+06"),
                    ""},
        FailureCase{"DilationRadiusMinus2",
                    "Dilation",
                    kSomeImage,
                    {"-p", "Radius=-2"},
                    refusedRadius("-2"),
                    ""},
        FailureCase{"DilationRadiusBeyond64Bits",
                    "Dilation",
                    kSomeImage,
                    {"-p", "Radius=1e20"},
                    refusedRadius("1e+20"),
                    ""},
        FailureCase{"ErosionRadiusMinusInfinite",
                    "Erosion",
                    kSomeImage,
                    {"-p", "Radius=-inf"},
                    refusedRadius("-inf"),
                    ""},
        FailureCase{"ErosionRadiusMinus1Point5",
                    "Erosion",
                    kSomeImage,
                    {"-p", "Radius=-1.5"},
                    refusedRadius("-1.5"),
                    ""}),
    CaseName());

// Verbose runs: the parameters echoed in read order, the rescale line (not for
// HoleFilling) and the line of the saved file.
class EightBitToolVerbose : public testing::TestWithParam<VerboseCase> {};

// Each case compares the lines a verbose run prints.
TEST_P(EightBitToolVerbose, PrintsReadsAndResult) {
  expectPrinted(GetParam());
}

// Values 0 to 200, so a tool that keeps them is reported as mapped from <0, 200>.
const Inputs kVerboseImage = mainImage(line({0, 100, 200, 150}));

// Parameters are echoed as typed (Min=300, not 44) and defaults in full. The mapped-from range is
// the tool's output range before the stretch: 0..255 after thresholding, 0..1 for the flood's
// region, 0..200 for a radius 0 median. A refused radius or a missing seed stops after the echo,
// and with no image nothing is echoed at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, EightBitToolVerbose,
    testing::Values(
        VerboseCase{"Thresholding",
                    "Thresholding",
                    kVerboseImage,
                    {"-p", "Min=300"},
                    "  Min=300\n  Max=255\nImage mapped from <0.000000, 255.000000> to <0, 255>\n"
                    "Completed Thresholding: image saved to OUT\n"},
        VerboseCase{"FloodFillingReadsBeforeItFails",
                    "FloodFilling",
                    kVerboseImage,
                    {},
                    "  Min=128\n  Max=255\n  Fiducials=current\n"},
        VerboseCase{"FloodFilling",
                    "FloodFilling",
                    kVerboseImage,
                    {"-x", "2", "-y", "0", "-z", "0", "-p", "Fiducials=all"},
                    "  Min=128\n  Max=255\n  Fiducials=all\n"
                    "Image mapped from <0.000000, 1.000000> to <0, 255>\n"
                    "Completed FloodFilling: image saved to OUT\n"},
        VerboseCase{"Median",
                    "Median",
                    kVerboseImage,
                    {"-p", "Radius=0.5"},
                    "  Radius=0.5\nImage mapped from <0.000000, 200.000000> to <0, 255>\n"
                    "Completed Median: image saved to OUT\n"},
        VerboseCase{
            "RefusedRadius", "Erosion", kVerboseImage, {"-p", "Radius=-3"}, "  Radius=-3\n"},
        VerboseCase{"HoleFillingDoesNotRescale",
                    "HoleFilling",
                    kVerboseImage,
                    {},
                    "  Object=White\nCompleted HoleFilling: image saved to OUT\n"},
        VerboseCase{"ThresholdingReadsNothingWithoutImage", "Thresholding", {}, {"-x", "0"}, ""},
        VerboseCase{"FloodFillingReadsNothingWithoutImage", "FloodFilling", {}, {"-x", "0"}, ""},
        VerboseCase{"MedianReadsNothingWithoutImage", "Median", {}, {"-x", "0"}, ""},
        VerboseCase{"DilationReadsNothingWithoutImage", "Dilation", {}, {"-x", "0"}, ""},
        VerboseCase{"ErosionReadsNothingWithoutImage", "Erosion", {}, {"-x", "0"}, ""},
        VerboseCase{"HoleFillingReadsNothingWithoutImage", "HoleFilling", {}, {"-x", "0"}, ""}),
    CaseName());

} // namespace
