// Inversion, ColorMultiplication and ColorAddition, run through the built
// program on small volumes.

#include "cli/ImageToolRun.h"

#include <gtest/gtest.h>

namespace {

// One voxel's red, green and blue values, each 0 to 255, each going to its own channel image.
struct Rgb {
  uint8_t r, g, b;
};

// Three channel rows, voxel i holding voxels[i].
Inputs channels(const std::vector<Rgb>& voxels) {
  // The three rows grow in step, so voxel i of every channel image comes from the same Rgb entry.
  std::vector<uint8_t> r, g, b;
  for (const Rgb& v : voxels) {
    r.push_back(v.r);
    g.push_back(v.g);
    b.push_back(v.b);
  }
  // Red comes first and blue last: withoutBlue drops the last entry, and the geometry test below
  // changes inputs[0] as the red image.
  return {{"-inr", line(r)}, {"-ing", line(g)}, {"-inb", line(b)}};
}

// Each VoxelCase gives a case name, the tool, its inputs, its options and the voxels expected in
// the written image.
class DirectToolVoxels : public testing::TestWithParam<VoxelCase> {};

TEST_P(DirectToolVoxels, WritesExpectedVoxels) {
  expectVoxels(GetParam());
}

// Worked numbers: 200*100*51/65025 is 15.7, truncated to 15; with GammaBlue=2 and Multiplier=0.5,
// blue 128 gives (128/255)^2*255*0.5, about 32.1, so 32; with GammaRed=-1, red 128 gives
// 255*255/128, about 508, clamped to 255, and an infinite factor times -1 gives 0. Sums clamp to
// 0..255: 100*3 gives 255, 10+20+30-100 gives 0, and 255*0.5 truncates to 127.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectToolVoxels,
    testing::Values(
        VoxelCase{
            "Inversion", "Inversion", mainImage(line({0, 255, 100, 1})), {}, {255, 0, 155, 254}},
        // R*G*B/255^2, truncated.
        VoxelCase{
            "ProductDefaults",
            "ColorMultiplication",
            channels(
                {{255, 255, 255}, {255, 255, 128}, {200, 100, 51}, {0, 100, 100}, {100, 100, 0}}),
            {},
            {255, 128, 15, 0, 0}},
        VoxelCase{"ProductGammaAndMultiplier",
                  "ColorMultiplication",
                  channels({{255, 255, 128}, {255, 255, 255}, {128, 255, 255}}),
                  {"-p", "GammaBlue=2", "-p", "Multiplier=0.5"},
                  {32, 127, 64}},
        // A zero red channel with a negative gamma is an infinite factor: 255
        // when the other factors are positive, NaN and so 0 when one is 0.
        VoxelCase{
            "ProductNegativeGammaOnZero",
            "ColorMultiplication",
            channels({{0, 255, 255}, {0, 0, 255}, {0, 255, 0}, {128, 255, 255}, {255, 128, 255}}),
            {"-p", "GammaRed=-1"},
            {255, 0, 0, 255, 128}},
        VoxelCase{"ProductInfiniteTimesNegative",
                  "ColorMultiplication",
                  channels({{0, 255, 255}}),
                  {"-p", "GammaRed=-1", "-p", "Multiplier=-1"},
                  {0}},
        VoxelCase{"SumDefaults",
                  "ColorAddition",
                  channels({{100, 100, 100}, {10, 20, 30}, {0, 0, 0}, {254, 0, 0}}),
                  {},
                  {255, 60, 0, 254}},
        VoxelCase{"SumBias",
                  "ColorAddition",
                  channels({{10, 20, 30}, {100, 100, 100}}),
                  {"-p", "Bias=-100"},
                  {0, 200}},
        VoxelCase{"SumRedHalf",
                  "ColorAddition",
                  channels({{255, 9, 9}, {1, 200, 200}}),
                  {"-p", "WeightRed=0.5", "-p", "WeightGreen=0", "-p", "WeightBlue=0"},
                  {127, 0}},
        VoxelCase{"SumNaNBias",
                  "ColorAddition",
                  channels({{255, 255, 255}, {1, 2, 3}}),
                  {"-p", "Bias=nan"},
                  {0, 0}}),
    CaseName());

// Each case runs its tool with inputs it cannot use and expects a failure and no written image.
class DirectToolFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(DirectToolFailures, FailsWithoutWriting) {
  expectFailure(GetParam());
}

// Red and green only: channels lists blue last, so pop_back leaves a run that gives two of the
// three channel images.
Inputs withoutBlue() {
  Inputs inputs = channels({{1, 2, 3}});
  inputs.pop_back();
  return inputs;
}

// A main image does not stand in for the colour channels: SumFromMainImageOnly fails just as a run
// with a missing channel does.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectToolFailures,
    testing::Values(
        FailureCase{
            "InversionNoImage", "Inversion", {}, {}, missingInput("Inversion", kMainImage), ""},
        FailureCase{"ProductWithoutBlue",
                    "ColorMultiplication",
                    withoutBlue(),
                    {},
                    missingInput("ColorMultiplication", kColourChannels),
                    ""},
        FailureCase{"SumWithoutBlue",
                    "ColorAddition",
                    withoutBlue(),
                    {},
                    missingInput("ColorAddition", kColourChannels),
                    ""},
        FailureCase{"SumFromMainImageOnly",
                    "ColorAddition",
                    mainImage(line({1, 2})),
                    {},
                    missingInput("ColorAddition", kColourChannels),
                    ""}),
    CaseName());

// Each case checks the parameter echo and the completion line that a verbose run prints.
class DirectToolVerbose : public testing::TestWithParam<VerboseCase> {};

TEST_P(DirectToolVerbose, PrintsReadsAndResult) {
  expectPrinted(GetParam());
}

// Defaults are echoed as 1.0 and a given value as typed, as with Bias=-3; a failing run prints no
// Completed line.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectToolVerbose,
    testing::Values(VerboseCase{"Inversion",
                                "Inversion",
                                mainImage(line({0, 9})),
                                {},
                                "Completed Inversion: image saved to OUT\n"},
                    // The parameters are read before the channels are looked at.
                    VerboseCase{
                        "ProductReadsBeforeItFails",
                        "ColorMultiplication",
                        withoutBlue(),
                        {},
                        "  GammaRed=1.0\n  GammaGreen=1.0\n  GammaBlue=1.0\n  Multiplier=1.0\n"},
                    VerboseCase{"Sum",
                                "ColorAddition",
                                channels({{1, 2, 3}}),
                                {"-p", "Bias=-3"},
                                "  WeightRed=1.0\n  WeightGreen=1.0\n  WeightBlue=1.0\n  Bias=-3\n"
                                "Completed ColorAddition: image saved to OUT\n"}),
    CaseName());

// 10+20+30 is 60 and 40+50+60 is 150, so the written voxels are the plain sums while the spacing
// is the red image's.
TEST(DirectTools, ColorResultHasTheRedImageGeometry) {
  Inputs inputs = channels({{10, 20, 30}, {40, 50, 60}});
  // Only the red image gets a different spacing, so finding it in the output shows which input
  // sets the geometry.
  inputs[0].second.spacing = {0.5, 0.75, 2.0};
  ToolRun run = runImageTool("ColorAddition", inputs);
  EXPECT_EQ(run.result.exitCode, 0);
  // The first image loaded fixes the spacing; the others only warn.
  EXPECT_NE(run.result.err.find("Warning: Voxel spacing does not match in "), std::string::npos);
  // The spacing and voxel checks below need the written image.
  ASSERT_TRUE(run.written);
  EXPECT_EQ(run.output.spacing, inputs[0].second.spacing);
  EXPECT_EQ(run.output.voxels, (std::vector<uint8_t>{60, 150}));
}

} // namespace
