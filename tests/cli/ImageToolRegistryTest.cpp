// The image tools and the smoothing tools are registered in their fixed order
// and declare their parameters with these defaults, as a verbose run lists them.

#include "fixtures/Ob4Run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each expected block is matched verbatim, so changing any tool name, parameter name, default or
// the two- and four-space indentation breaks this test.
TEST(ImageToolRegistry, ListsToolsInOrderWithTheirDefaults) {
  // Each block is a tool's name line and its parameter lines; other tools may
  // sit between the blocks, but not inside one.
  const char* blocks[] = {
      "  Cropping\n  Inversion\n",
      "  Inversion\n  ColorMultiplication\n    GammaRed=1.0\n    GammaGreen=1.0\n"
      "    GammaBlue=1.0\n    Multiplier=1.0\n",
      "  ColorAddition\n    WeightRed=1.0\n    WeightGreen=1.0\n    WeightBlue=1.0\n"
      "    Bias=0.0\n",
      "  GaussianLowPass\n    Sigma=1.0\n  Gradient\n  Laplacian\n",
      "  CannyEdges\n    Sigma=1.0\n    LowerThreshold=1\n    UpperThreshold=254\n",
      "  Thresholding\n    Min=128\n    Max=255\n",
      "  FloodFilling\n    Fiducials=current\n    Min=128\n    Max=255\n",
      "  Median\n    Radius=1.0\n",
      "  Dilation\n    Radius=1.0\n",
      "  Erosion\n    Radius=1.0\n",
      "  HoleFilling\n    Object=White\n",
      "  TopHat\n    Object=White\n    Radius=1.0\n",
      "  RadiiFromBinaryCrossSection\n    DirectionSigma=1.0\n    Directions=16\n"
      "    EigenWeight=0.5\n"
      "  RadiiFromBinaryOmnidirectional\n    IcosahedronDivider=2\n    EigenWeight=0.5\n"
      "  RadiiFromCrossSectionErfcMatching\n    DirectionSigma=1.0\n    Directions=16\n"
      "    ProfileSamples=20\n    ProfileDistance=10.0\n    EigenWeight=0.5\n"
      "  RadiiFromOmnidirectionalErfcMatching\n    IcosahedronDivider=2\n"
      "    ProfileSamples=20\n    ProfileDistance=10.0\n    EigenWeight=0.5\n"
      "  RadiiFromMultiscaleVesselness\n",
      "    StdevPower=2.0\n  SmoothCenterlines\n    Tau1=2.0\n    Tau2=1.0\n    Iterations=1\n"
      "  SmoothRadii\n    Tau1=2.0\n    Tau2=1.0\n    Iterations=1\n",
      "  ExtendBranches\n    MinCriterion=0.5\n    Sigma=0.5\n    Normalize=Yes\n"
      "    Alpha1=0.5\n    Alpha2=2.0\n    MaxNodes=100\n"
      "  DisjoinBranches\n  JoinChecked\n  ConvertBranches\n    Format=Short\n",
      "  LevelSetChanVeseDense\n    Iterations=50\n    InitialDistance=1.0\n    Rms=0.0\n"
      "    Epsilon=1.0\n    CurvatureWeight=0.0\n    AreaWeight=0.0\n"
      "    ReinitializationWeight=0.0\n    VolumeWeight=0.0\n    Volume=0.0\n"
      "    Lambda1=1.0\n    Lambda2=1.0\n  LevelSetChanVeseSparse\n"
      "    Iterations=50\n    InitialDistance=1.0\n    Rms=0.0\n"
      "    Epsilon=1.0\n    CurvatureWeight=0.0\n    AreaWeight=0.0\n"
      "    ReinitializationWeight=0.0\n    VolumeWeight=0.0\n    Volume=0.0\n"
      "    Lambda1=1.0\n    Lambda2=1.0\n  LevelSetCurves\n"
      "    Iterations=800\n    SmoothingIterations=5\n    InitialDistance=1.0\n"
      "    PropagationScaling=1.0\n    Sigma=2.0\n    Alpha=1.0\n    Beta=1.0\n"
      "    ThresholdLower=-1000.0\n    ThresholdUpper=0.0\n    ThresholdOutside=0.0\n"
      "    ThresholdInside=255.0\n    SigmoidMin=0.0\n    SigmoidMax=1.0\n"
      "    CurvatureScaling=1.0\n    AdvectionScaling=1.0\n    Rms=0.02\n"
      "    SmoothingTimeStep=0.125\n    SmoothingConductance=9.0\n",
  };
  // The run names no input image and a tool that matches none listed; the test expects exit code 8
  // and still reads the verbose listing from standard output.
  Ob4Result run = runOb4console({"-v", "-o", "unused.nii", "-a", "NoSuchTool"});
  EXPECT_EQ(run.exitCode, 8);
  // Position in run.out where the search for the next block starts; it only moves forward, which
  // is what enforces the order of the blocks.
  size_t from = 0;
  for (const char* block : blocks) {
    // Each block must occur as one unbroken substring, so nothing may sit inside a block, while
    // any text may lie between two matched blocks.
    const size_t at = run.out.find(block, from);
    // ASSERT rather than EXPECT ends the test at the first block not found after from, printing
    // that block and the whole output.
    ASSERT_NE(at, std::string::npos) << "missing or out of order:\n" << block << run.out;
    // Advancing by one instead of by the block length lets consecutive blocks overlap: the first
    // block sits at some p and ends with "  Inversion\n", and the second, which begins with that
    // same line, is found at p + 11, past from = p + 1.
    from = at + 1;
  }
}

} // namespace
