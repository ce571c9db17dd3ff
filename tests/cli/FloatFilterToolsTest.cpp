// GaussianLowPass, Gradient, Laplacian, CannyEdges and TopHat, run through the
// built program on small volumes.

#include "cli/ImageToolRun.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// One voxel of `peak` at the centre of an n^3 volume of `background`.
Volume spike(unsigned n, uint8_t peak, uint8_t background, double spacing = 1.0) {
  // Odd n puts the spike at the true centre: n = 5 gives index 2 and n = 7 gives index 3, with the
  // same count of voxels on each side. Spacing is set last, after the volume's voxels exist, and
  // is the same on all three axes.
  Volume v = constantVolume({n, n, n}, background);
  v.voxels[voxelIndex(v.size, n / 2, n / 2, n / 2)] = peak;
  v.spacing = {spacing, spacing, spacing};
  return v;
}

// Only the voxels are kept, so spikeResult(7, 255, 0) serves as the expected output of a tool
// whose result maps the spike to 255 and everything else to 0.
std::vector<uint8_t> spikeResult(unsigned n, uint8_t peak, uint8_t background) {
  return spike(n, peak, background).voxels;
}

// 5x3x3: 0 for x < 2, 100 from x = 2 on. The central differences are 50 at x =
// 1 and 2 and 0 elsewhere (the border repeats its voxel).
Volume step() {
  Volume v = constantVolume({5, 3, 3}, 0);
  // The loop goes through all 45 voxels as nine rows of five. i % 5 is the x position, so x = 2, 3
  // and 4 get 100 in every row.
  for (size_t i = 0; i < v.voxels.size(); ++i)
    if (i % 5 >= 2)
      v.voxels[i] = 100;
  return v;
}
std::vector<uint8_t> stepGradient() {
  std::vector<uint8_t> expected;
  // The gradient's range is 0 to 50, so its top value 50 is mapped by rescaled(50, 0, 50), and its
  // zeros stay 0.
  const uint8_t top = rescaled(50, 0, 50);
  // Nine rows, one for each (y, z) of the 3x3 cross-section. In each row the differences are 0,
  // 50, 50, 0, 0, matching the step's comment.
  for (int row = 0; row < 9; ++row)
    expected.insert(expected.end(), {0, top, top, 0, 0});
  return expected;
}

// A spike of 100: the Laplacian is -600 there, 100 at its six face neighbours
// and 0 elsewhere.
std::vector<uint8_t> spikeLaplacian() {
  // Every voxel starts at rescaled(0, -600, 100), the value that the 0s between -600 and 100 map
  // to. The spike's -600 is the range's bottom and so becomes 0.
  std::vector<uint8_t> expected(125, rescaled(0, -600, 100));
  const Size3 size = {5, 5, 5};
  expected[voxelIndex(size, 2, 2, 2)] = 0;
  for (int axis = 0; axis < 3; ++axis)
    for (int side : {-1, 1}) {
      int at[3] = {2, 2, 2};
      // Each of the 3 axes, moved by -1 and by +1, gives the six face neighbours of (2, 2, 2),
      // each set to the mapped 100.
      at[axis] += side;
      expected[voxelIndex(size, at[0], at[1], at[2])] = rescaled(100, -600, 100);
    }
  return expected;
}

// 16x12x6: 0 for x < 8, and 255 - 20y from x = 8 on. The edge at x = 8 weakens
// along y: its gradient is above 50 up to y = 5 and above 20 up to y = 10.
Volume fadingEdge() {
  Volume v = constantVolume({16, 12, 6}, 0);
  for (unsigned z = 0; z < 6; ++z)
    for (unsigned y = 0; y < 12; ++y)
      for (unsigned x = 8; x < 16; ++x)
        v.voxels[voxelIndex(v.size, x, y, z)] = static_cast<uint8_t>(255 - 20 * y);
  return v;
}
// 255 on the edge at x = 8 for y <= lastY, in every slice.
std::vector<uint8_t> edgeUpTo(unsigned lastY) {
  // The expected volume has the same 16x12x6 size as fadingEdge, so the two compare voxel by
  // voxel.
  Volume v = constantVolume({16, 12, 6}, 0);
  for (unsigned z = 0; z < 6; ++z)
    for (unsigned y = 0; y <= lastY; ++y)
      v.voxels[voxelIndex(v.size, 8, y, z)] = 255;
  return v.voxels;
}

class FloatToolVoxels : public testing::TestWithParam<VoxelCase> {};

// Each VoxelCase names a tool, its inputs and arguments, and the voxels it must write. The
// checking is left to expectVoxels.
TEST_P(FloatToolVoxels, WritesExpectedVoxels) {
  expectVoxels(GetParam());
}

// 125 is 5^3 and 343 is 7^3: all-zero results for the 5-wide and 7-wide test volumes.
const std::vector<uint8_t> kAllZero125(125, 0);
const std::vector<uint8_t> kAllZero343(343, 0);

// On a constant input, the Gaussian and Gradient cases expect all zeros. For TopHat, a 200 spike
// on a background of 10 keeps only the spike, which maps to 255. Radius 0.5 yields all zeros, and
// Object=black in lower case behaves as White.
INSTANTIATE_TEST_SUITE_P(
    Cases, FloatToolVoxels,
    testing::Values(
        VoxelCase{"GaussianConstant",
                  "GaussianLowPass",
                  mainImage(constantVolume({5, 5, 5}, 90)),
                  {},
                  kAllZero125},
        VoxelCase{"GradientConstant",
                  "Gradient",
                  mainImage(constantVolume({5, 5, 5}, 90)),
                  {},
                  kAllZero125},
        VoxelCase{"GradientStep", "Gradient", mainImage(step()), {}, stepGradient()},
        // Only the x spacing matters to a step along x, and the rescale
        // undoes its scale.
        VoxelCase{"GradientKeepsTheGrid",
                  "Gradient",
                  mainImage(withSpacing(step(), {0.25, 1.5, 3.0})),
                  {},
                  stepGradient()},
        VoxelCase{"LaplacianSpike", "Laplacian", mainImage(spike(5, 100, 0)), {}, spikeLaplacian()},
        VoxelCase{"CannyConstant",
                  "CannyEdges",
                  mainImage(constantVolume({6, 6, 6}, 90)),
                  {},
                  std::vector<uint8_t>(216, 0)},
        // The filter's upper threshold is LowerThreshold, here above every
        // gradient: no edge starts.
        VoxelCase{"CannyLower300",
                  "CannyEdges",
                  mainImage(fadingEdge()),
                  {"-p", "LowerThreshold=300"},
                  std::vector<uint8_t>(16 * 12 * 6, 0)},
        // Edges start above 50 and continue through candidates above 20.
        VoxelCase{"CannyLower50Upper20",
                  "CannyEdges",
                  mainImage(fadingEdge()),
                  {"-p", "LowerThreshold=50", "-p", "UpperThreshold=20"},
                  edgeUpTo(10)},
        // UpperThreshold 254 is above LowerThreshold: an edge goes only as far
        // as it is above 50.
        VoxelCase{"CannyLower50",
                  "CannyEdges",
                  mainImage(fadingEdge()),
                  {"-p", "LowerThreshold=50"},
                  edgeUpTo(5)},
        VoxelCase{"TopHatWhiteKeepsBrightSpot",
                  "TopHat",
                  mainImage(spike(7, 200, 10)),
                  {},
                  spikeResult(7, 255, 0)},
        VoxelCase{"TopHatWhiteRadius1Point9IsRadius1",
                  "TopHat",
                  mainImage(spike(7, 200, 10)),
                  {"-p", "Radius=1.9"},
                  spikeResult(7, 255, 0)},
        VoxelCase{
            "TopHatWhiteIgnoresDarkSpot", "TopHat", mainImage(spike(7, 10, 200)), {}, kAllZero343},
        VoxelCase{"TopHatBlackKeepsDarkSpot",
                  "TopHat",
                  mainImage(spike(7, 10, 200)),
                  {"-p", "Object=Black"},
                  spikeResult(7, 255, 0)},
        VoxelCase{"TopHatBlackIgnoresBrightSpot",
                  "TopHat",
                  mainImage(spike(7, 200, 10)),
                  {"-p", "Object=Black"},
                  kAllZero343},
        VoxelCase{"TopHatLowerCaseBlackIsWhite",
                  "TopHat",
                  mainImage(spike(7, 10, 200)),
                  {"-p", "Object=black"},
                  kAllZero343},
        VoxelCase{"TopHatRadiusHalfIsConstant",
                  "TopHat",
                  mainImage(spike(7, 200, 10)),
                  {"-p", "Radius=0.5"},
                  kAllZero343}),
    CaseName());

// Two runs that must write the same voxels, which must not be constant.
struct SameCase {
  // Shown by PrintTo as the case's label.
  const char* name;
  const char* tool;
  Volume first;
  // Extra command-line arguments for the first run, given as pairs such as -p Name=Value.
  std::vector<std::string> firstArguments;
  Volume second;
  std::vector<std::string> secondArguments;
};

// googletest prints a parameter through PrintTo when it can. Without it, a failure would dump the
// Volumes' bytes instead of the case name.
void PrintTo(const SameCase& c, std::ostream* os) {
  *os << c.name;
}

class FloatToolSameResult : public testing::TestWithParam<SameCase> {};

TEST_P(FloatToolSameResult, WritesTheSameVoxels) {
  const SameCase& c = GetParam();
  ToolRun first = runOnImage(c.tool, c.first, c.firstArguments);
  ToolRun second = runOnImage(c.tool, c.second, c.secondArguments);
  // ASSERT rather than EXPECT, so a run that wrote nothing stops the test before its missing
  // output is compared. The run's printed output is shown as the reason.
  ASSERT_TRUE(first.written) << first.result.out;
  ASSERT_TRUE(second.written) << second.result.out;
  EXPECT_EQ(first.output.voxels, second.output.voxels);
  const std::set<uint8_t> values(first.output.voxels.begin(), first.output.voxels.end());
  // The outputs must hold at least two distinct values. Otherwise two runs that both wrote a
  // constant image would pass the equality above without testing the parameter.
  EXPECT_GT(values.size(), 1u);
}

// Sigma=-1 gives the default's result. Sigma 2 at spacing 2 matches sigma 1 at spacing 1, since
// both span two voxels. UpperThreshold=255 gives the default Canny result.
INSTANTIATE_TEST_SUITE_P(Cases, FloatToolSameResult,
                         testing::Values(SameCase{"GaussianSigmaMinus1AsSigma1",
                                                  "GaussianLowPass",
                                                  spike(7, 255, 0),
                                                  {"-p", "Sigma=-1"},
                                                  spike(7, 255, 0),
                                                  {}},
                                         SameCase{"GaussianSigma2AtSpacing2AsSigma1AtSpacing1",
                                                  "GaussianLowPass",
                                                  spike(7, 255, 0, 2.0),
                                                  {"-p", "Sigma=2"},
                                                  spike(7, 255, 0, 1.0),
                                                  {"-p", "Sigma=1"}},
                                         SameCase{"CannyUpper255AsDefaults",
                                                  "CannyEdges",
                                                  fadingEdge(),
                                                  {"-p", "UpperThreshold=255"},
                                                  fadingEdge(),
                                                  {}}),
                         CaseName());

TEST(FloatTools, GaussianSigmaIsPhysical) {
  // At spacing 1, sigma 2 is wider than sigma 1: a different image.
  ToolRun narrow = runOnImage("GaussianLowPass", spike(7, 255, 0), {"-p", "Sigma=1"});
  // Both runs use the same 7^3 spike at spacing 1, so only Sigma differs between them.
  ToolRun wide = runOnImage("GaussianLowPass", spike(7, 255, 0), {"-p", "Sigma=2"});
  ASSERT_TRUE(narrow.written && wide.written);
  EXPECT_NE(narrow.output.voxels, wide.output.voxels);
}

TEST(FloatTools, GaussianSpreadsASpikeEvenly) {
  // With no -p arguments the default Sigma applies.
  ToolRun run = runOnImage("GaussianLowPass", spike(7, 255, 0));
  ASSERT_TRUE(run.written);
  const ReadVolume& out = run.output;
  // The spike is the blurred image's maximum, so the mapping to 0..255 keeps it at 255.
  EXPECT_EQ(out.at(3, 3, 3), 255);
  for (unsigned d = 1; d <= 3; ++d) {
    const uint8_t v = out.at(3 + d, 3, 3);
    // Each step outward along +x must be strictly darker than the one before. The other three
    // checks require the same value at distance d along -x, +y and -z, i.e. a blur that is the
    // same on all axes.
    EXPECT_LT(v, out.at(3 + d - 1, 3, 3)) << d;
    EXPECT_EQ(out.at(3 - d, 3, 3), v) << d;
    EXPECT_EQ(out.at(3, 3 + d, 3), v) << d;
    EXPECT_EQ(out.at(3, 3, 3 - d), v) << d;
  }
}

TEST(FloatTools, CannyWritesOnlyEdgesAndBackground) {
  ToolRun run = runOnImage("CannyEdges", fadingEdge());
  ASSERT_TRUE(run.written);
  const std::set<uint8_t> values(run.output.voxels.begin(), run.output.voxels.end());
  // The output must hold exactly the two values 0 and 255, both of them present.
  EXPECT_EQ(values, (std::set<uint8_t>{0, 255}));
  // With the defaults every candidate above 1 is an edge: the whole step.
  for (unsigned z = 0; z < 6; ++z)
    for (unsigned y = 0; y < 12; ++y)
      EXPECT_EQ(run.output.at(8, y, z), 255) << y << "," << z;
}

class FloatToolFailures : public testing::TestWithParam<FailureCase> {};

// expectFailure checks the case's expected printed message and its empty second string, and that
// no result is written.
TEST_P(FloatToolFailures, FailsWithoutWriting) {
  expectFailure(GetParam());
}

// A valid 5^3 image, so that the Radius cases fail on the parameter and not on a missing input.
const Inputs kSomeImage = mainImage(spike(5, 200, 0));

// Each tool without a main image fails with the message from missingInput. TopHat also rejects
// Radius=-1 and Radius=-nan, aborting with the parameter quoted as given and then kToolFailedText.
INSTANTIATE_TEST_SUITE_P(
    Cases, FloatToolFailures,
    testing::Values(
        FailureCase{"GaussianLowPassNoImage",
                    "GaussianLowPass",
                    {},
                    {},
                    missingInput("GaussianLowPass", kMainImage),
                    ""},
        FailureCase{
            "GradientNoImage", "Gradient", {}, {}, missingInput("Gradient", kMainImage), ""},
        FailureCase{
            "LaplacianNoImage", "Laplacian", {}, {}, missingInput("Laplacian", kMainImage), ""},
        FailureCase{
            "CannyEdgesNoImage", "CannyEdges", {}, {}, missingInput("CannyEdges", kMainImage), ""},
        FailureCase{"TopHatNoImage", "TopHat", {}, {}, missingInput("TopHat", kMainImage), ""},
        FailureCase{"TopHatRadiusMinus1",
                    "TopHat",
                    kSomeImage,
                    {"-p", "Radius=-1"},
                    "Aborting: Parameter Radius=-1 is not a valid radius\n" + kToolFailedText,
                    ""},
        FailureCase{"TopHatRadiusNaN",
                    "TopHat",
                    kSomeImage,
                    {"-p", "Radius=-nan"},
                    "Aborting: Parameter Radius=-nan is not a valid radius\n" + kToolFailedText,
                    ""}),
    CaseName());

class FloatToolVerbose : public testing::TestWithParam<VerboseCase> {};

// expectPrinted compares what the run prints with the expected text. The expected text uses OUT in
// place of the output path.
TEST_P(FloatToolVerbose, PrintsReadsAndResult) {
  expectPrinted(GetParam());
}

// The lines show parameters with their values, then the result's value range before mapping: -600
// to 100 for the Laplacian spike, 0 to 1 for Canny, and 0 to 190 for TopHat. With no image,
// nothing is printed.
INSTANTIATE_TEST_SUITE_P(
    Cases, FloatToolVerbose,
    testing::Values(VerboseCase{"GaussianLowPass",
                                "GaussianLowPass",
                                mainImage(constantVolume({4, 4, 4}, 9)),
                                {"-p", "Sigma=-1"},
                                "  Sigma=-1\nImage mapped from <9.000000, 9.000000> to <0, 255>\n"
                                "Completed GaussianLowPass: image saved to OUT\n"},
                    VerboseCase{"Laplacian",
                                "Laplacian",
                                mainImage(spike(5, 100, 0)),
                                {},
                                "Image mapped from <-600.000000, 100.000000> to <0, 255>\n"
                                "Completed Laplacian: image saved to OUT\n"},
                    VerboseCase{"CannyEdges",
                                "CannyEdges",
                                mainImage(fadingEdge()),
                                {"-p", "UpperThreshold=20", "-p", "LowerThreshold=50"},
                                "  Sigma=1.0\n  LowerThreshold=50\n  UpperThreshold=20\n"
                                "Image mapped from <0.000000, 1.000000> to <0, 255>\n"
                                "Completed CannyEdges: image saved to OUT\n"},
                    VerboseCase{"TopHat",
                                "TopHat",
                                mainImage(spike(7, 200, 10)),
                                {"-p", "Radius=1.9"},
                                "  Object=White\n  Radius=1.9\n"
                                "Image mapped from <0.000000, 190.000000> to <0, 255>\n"
                                "Completed TopHat: image saved to OUT\n"},
                    VerboseCase{
                        "GaussianLowPassReadsNothingWithoutImage", "GaussianLowPass", {}, {}, ""},
                    VerboseCase{"CannyEdgesReadsNothingWithoutImage", "CannyEdges", {}, {}, ""},
                    VerboseCase{"TopHatReadsNothingWithoutImage", "TopHat", {}, {}, ""}),
    CaseName());

} // namespace
