// What every tool run shares, through the built program: parameter values that mean
// nothing to a tool, what a failed run says it lacked, "-p" names that no tool read, a
// library that aborts inside a tool, a result tree that no tree file could hold, and the
// maximum of a rescaled file.

#include "fixtures/Ob4Run.h"
#include "fixtures/TempDir.h"
#include "fixtures/TestImages.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace {

const std::string kFailed = "Executing: Error - the method returned false\n";

// A bright ball of radius 3 on a dark background, in a volume of 12^3.
std::vector<uint8_t> ballVoxels() {
  std::vector<uint8_t> voxels;
  for (int z = 0; z < 12; ++z)
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x)
        voxels.push_back((x - 6) * (x - 6) + (y - 6) * (y - 6) + (z - 6) * (z - 6) <= 9 ? 200 : 20);
  return voxels;
}

// A branch of three nodes through the ball.
const char* const kLine = "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 3\n"
                          "\t5 6 6 1 0\n\t6 6 6 2 0\n\t7 6 6 1 0\n"
                          "@NumberOfBranches 1\n\t3 0 1 2\n";

class ToolRunTest : public ::testing::Test {
protected:
  void SetUp() override {
    writeVolume<uint8_t>(file("ball.mha"), {12, 12, 12}, ballVoxels());
    writeFile(file("line.txt"), kLine);
  }
  std::string file(const std::string& name) const { return dir.file(name); }
  // `tool` on the ball, the line tree and the fiducial point at the ball's centre, the
  // result to out.mha or out.txt.
  Ob4Result runOnBall(const std::string& tool, const std::vector<std::string>& extra,
                      bool treeResult) {
    std::vector<std::string> arguments = {
        "-a", tool, "-i", file("ball.mha"),  "-t", file("line.txt"), "-x", "6", "-y", "6",
        "-z", "6",  "-o", output(treeResult)};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return runOb4console(arguments);
  }
  std::string output(bool treeResult) const { return file(treeResult ? "out.txt" : "out.mha"); }
  // The folder holds the inputs alone: no result and no staging folder.
  void expectNothingWritten() const {
    EXPECT_EQ(folderEntries(dir.path()).size(), 2u);
    EXPECT_FALSE(fileExists(output(false)));
    EXPECT_FALSE(fileExists(output(true)));
  }
  TempDir dir;
};

struct RefusalCase {
  const char* tool;
  bool treeResult;
  std::vector<std::string> parameters;
  std::string message; // the one "Aborting:" line
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.tool << " " << c.parameters.back();
}

class RefusedValues : public ToolRunTest, public testing::WithParamInterface<RefusalCase> {};

std::string notFinite(const std::string& parameter) {
  return "Aborting: Parameter " + parameter + " is not a finite number";
}

const std::string kCurvesSigma = " is not from 0.002 to 5000: ITK's recursive Gaussian gives no "
                                 "finite gradient there";

// NaN and infinity where a parameter gives them no meaning, and the finite curves values
// that would make its evolution abort inside ITK.
INSTANTIATE_TEST_SUITE_P(
    Tools, RefusedValues,
    testing::Values(
        RefusalCase{"GaussianLowPass", false, {"Sigma=nan"}, notFinite("Sigma=nan")},
        RefusalCase{"CannyEdges", false, {"Sigma=inf"}, notFinite("Sigma=inf")},
        // The Gaussian's kernel is not finite there: the result would hold no edge, or no
        // finite value.
        RefusalCase{"GaussianLowPass",
                    false,
                    {"Sigma=27"},
                    "Aborting: Parameter Sigma=27 is wider than 26.6417 voxels along an axis, "
                    "where ITK's Gaussian kernel is not finite"},
        RefusalCase{"CannyEdges",
                    false,
                    {"Sigma=26.7"},
                    "Aborting: Parameter Sigma=26.7 is wider than 26.6417 voxels along an axis, "
                    "where ITK's Gaussian kernel is not finite"},
        RefusalCase{"Vesselness", false, {"Alpha=-inf"}, notFinite("Alpha=-inf")},
        RefusalCase{"Vesselness", false, {"Method=Sato", "Alpha2=nan"}, notFinite("Alpha2=nan")},
        RefusalCase{
            "RadiiFromBinaryCrossSection", true, {"EigenWeight=nan"}, notFinite("EigenWeight=nan")},
        RefusalCase{"RadiiFromOmnidirectionalErfcMatching",
                    true,
                    {"EigenWeight=inf"},
                    notFinite("EigenWeight=inf")},
        RefusalCase{"RadiiFromCrossSectionErfcMatching",
                    true,
                    {"ProfileDistance=-inf"},
                    notFinite("ProfileDistance=-inf")},
        RefusalCase{
            "RadiiFromMultiscaleVesselness", true, {"StdevPower=nan"}, notFinite("StdevPower=nan")},
        RefusalCase{"ExtendBranches", true, {"MinCriterion=-inf"}, notFinite("MinCriterion=-inf")},
        RefusalCase{"ExtendBranches", true, {"Alpha1=nan"}, notFinite("Alpha1=nan")},
        RefusalCase{"LevelSetChanVeseDense", false, {"Lambda1=nan"}, notFinite("Lambda1=nan")},
        RefusalCase{"LevelSetChanVeseSparse",
                    false,
                    {"CurvatureWeight=inf"},
                    notFinite("CurvatureWeight=inf")},
        RefusalCase{"LevelSetCurves",
                    false,
                    {"PropagationScaling=nan"},
                    notFinite("PropagationScaling=nan")},
        RefusalCase{
            "LevelSetCurves", false, {"ThresholdInside=inf"}, notFinite("ThresholdInside=inf")},
        RefusalCase{"LevelSetCurves",
                    false,
                    {"SmoothingConductance=nan"},
                    notFinite("SmoothingConductance=nan")},
        RefusalCase{"LevelSetCurves",
                    false,
                    {"Sigma=1e-3"},
                    "Aborting: Parameter Sigma=0.001" + kCurvesSigma},
        RefusalCase{"LevelSetCurves",
                    false,
                    {"Sigma=0.0019"},
                    "Aborting: Parameter Sigma=0.0019" + kCurvesSigma},
        RefusalCase{"LevelSetCurves",
                    false,
                    {"Sigma=5001"},
                    "Aborting: Parameter Sigma=5001" + kCurvesSigma},
        RefusalCase{"LevelSetCurves",
                    false,
                    {"Sigma=1e10"},
                    "Aborting: Parameter Sigma=1e+10" + kCurvesSigma},
        RefusalCase{"LevelSetCurves",
                    false,
                    {"SmoothingTimeStep=1e30"},
                    "Aborting: The anisotropic diffusion overflows with this SmoothingTimeStep and "
                    "SmoothingIterations"},
        RefusalCase{"LevelSetCurves",
                    false,
                    {"SigmoidMin=-3e38", "SigmoidMax=3e38"},
                    "Aborting: The edge feature is not finite with these Sigma, Alpha, Beta, "
                    "SigmoidMin and SigmoidMax"}),
    [](const testing::TestParamInfo<RefusalCase>& info) {
      // The tool and its last parameter, in the letters and digits a test name may hold.
      std::string name = std::string(info.param.tool) + "_";
      for (char ch : info.param.parameters.back())
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : ch == '-' ? 'M' : '_';
      return name;
    });

TEST_P(RefusedValues, EndTheRunWithOneLineAndWriteNothing) {
  const RefusalCase& c = GetParam();
  std::vector<std::string> extra;
  for (const std::string& parameter : c.parameters)
    extra.insert(extra.end(), {"-p", parameter});
  const Ob4Result r = runOnBall(c.tool, extra, c.treeResult);
  EXPECT_EQ(r.exitCode, 9);
  // ITK may warn about the diffusion's time step first; the run's own lines come last.
  const std::string tail = c.message + "\n" + kFailed;
  ASSERT_GE(r.err.size(), tail.size()) << r.err;
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << r.err;
  EXPECT_EQ(r.err.find("Aborting:"), r.err.size() - tail.size()) << "one Aborting line";
  expectNothingWritten();
}

TEST_F(ToolRunTest, CurvesSigmasAtTheEdgesOfTheRangeRun) {
  for (const char* sigma : {"Sigma=0.002", "Sigma=5000"}) {
    SCOPED_TRACE(sigma);
    const Ob4Result r =
        runOnBall("LevelSetCurves",
                  {"-p", sigma, "-p", "Iterations=5", "-p", "SmoothingTimeStep=0.05"}, false);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fileExists(output(false)));
  }
}

// vnl asserts that the matrices of the curvature term are finite and aborts the process
// otherwise; a curvature weight this large overflows the evolution.
TEST_F(ToolRunTest, ALibraryAbortInsideAToolIsAFailedTool) {
  const Ob4Result r = runOnBall(
      "LevelSetCurves", {"-p", "CurvatureScaling=1e38", "-p", "SmoothingTimeStep=0.05"}, false);
  EXPECT_EQ(r.exitCode, 9);
  EXPECT_NE(r.err.find("vnl_matrix"), std::string::npos) << "the library's own message";
  ASSERT_GE(r.err.size(), kFailed.size());
  EXPECT_EQ(r.err.substr(r.err.size() - kFailed.size()), kFailed) << r.err;
  expectNothingWritten();
}

TEST_F(ToolRunTest, AFailureSaysWhatTheToolNeeded) {
  writeVolume<uint8_t>(file("red.mha"), {12, 12, 12}, ballVoxels());
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"-a", "Thresholding"}, "Aborting: Thresholding needs a main image (-i)\n"},
      {{"-a", "FloodFilling", "-i", file("ball.mha")},
       "Aborting: FloodFilling needs the fiducial point (-x -y -z)\n"},
      {{"-a", "ColorAddition", "-inr", file("red.mha"), "-ing", file("red.mha")},
       "Aborting: ColorAddition needs all three colour channels (-inr -ing -inb)\n"},
      {{"-a", "JoinChecked"}, "Aborting: JoinChecked needs a checked tree with branches (-t)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[1]);
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"-v", "-o", output(false)});
    const Ob4Result r = runOb4console(arguments);
    EXPECT_EQ(r.exitCode, 9);
    EXPECT_EQ(r.err, c.message + kFailed);
    EXPECT_FALSE(fileExists(output(false)));
  }
}

TEST_F(ToolRunTest, ParametersThatNoToolReadAreNamedAfterTheRun) {
  const std::vector<std::string> thresholding = {"-a", "Thresholding", "-i", file("ball.mha"),
                                                 "-p", "Min=100"};
  std::vector<std::string> plain = thresholding;
  plain.insert(plain.end(), {"-o", file("plain.mha")});
  ASSERT_EQ(runOb4console(plain).exitCode, 0);

  // Each unread name once, in command-line order; what was read is used as before.
  std::vector<std::string> mistyped = thresholding;
  mistyped.insert(mistyped.end(), {"-p", "Minimum=250", "-p", "Sigma", "-p", "Minimum=3", "-o",
                                   file("mistyped.mha")});
  const Ob4Result r = runOb4console(mistyped);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Warning: parameter Minimum was given but not read by Thresholding\n"
                   "Warning: parameter Sigma was given but not read by Thresholding\n");
  EXPECT_EQ(readFile(file("mistyped.mha")), readFile(file("plain.mha")));

  // A failed tool may not have come to its parameters: only its failure is told.
  const Ob4Result failed = runOb4console(
      {"-a", "FloodFilling", "-i", file("ball.mha"), "-p", "Minimum=250", "-o", file("flood.mha")});
  EXPECT_EQ(failed.exitCode, 9);
  EXPECT_EQ(failed.err, "Aborting: FloodFilling needs the fiducial point (-x -y -z)\n" + kFailed);
}

// Point reflection at the ends of a branch doubles coordinates near the largest double,
// and the smoothing then gives infinities that no tree file holds.
TEST_F(ToolRunTest, AResultTreeThatIsNotFiniteIsNotWritten) {
  writeFile(file("huge.txt"), "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 4\n"
                              "\t0 0 0 1 0\n\t1.7e308 0 0 2 0\n\t-1.7e308 0 0 2 0\n\t1 1 1 1 0\n"
                              "@NumberOfBranches 1\n\t4 0 1 2 3\n");
  writeFile(file("out.txt"), "earlier result\n");
  const Ob4Result r =
      runOb4console({"-a", "SmoothCenterlines", "-t", file("huge.txt"), "-o", file("out.txt")});
  EXPECT_EQ(r.exitCode, 9);
  EXPECT_EQ(r.err, "Aborting: Node 1 of the result tree has a coordinate or radius that is not a "
                   "finite number; the tree is not written\n" +
                       kFailed);
  EXPECT_EQ(readFile(file("out.txt")), "earlier result\n");
  EXPECT_EQ(folderEntries(dir.path()).size(), 4u) << "no staging folder is left";
}

// 41800 * (255 / 41800) is 254.99999999999997 in double precision: the maximum must still
// load as 255, so that Thresholding from 255 finds it.
TEST_F(ToolRunTest, TheMaximumOfARescaledFileIs255) {
  writeVolume<uint16_t>(file("wide.mha"), {4, 1, 1}, {0, 20900, 41799, 41800});
  const Ob4Result r = runOb4console(
      {"-a", "Thresholding", "-i", file("wide.mha"), "-p", "Min=255", "-o", file("top.mha")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readVolume(file("top.mha")).voxels, (std::vector<uint8_t>{0, 0, 0, 255}));
}

} // namespace
