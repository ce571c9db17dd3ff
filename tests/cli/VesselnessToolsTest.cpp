// The vesselness tools run by the built program: exit codes, messages and the files
// they write.

#include "fixtures/Ob4Run.h"
#include "fixtures/TempDir.h"
#include "fixtures/TestImages.h"
#include "tree/Tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// Second and last line of standard error for every refused run; expectRefused and both
// MissingMainImageFails tests compare against it exactly, so its wording is kept in one place.
const char* const kFailed = "Executing: Error - the method returned false\n";

// A refused run: exit 9, nothing on standard output, one line naming the parameter and
// the failed-run line on standard error, and no output file.
void expectRefused(const Ob4Result& r, const std::string& named, const std::string& outFile) {
  EXPECT_EQ(r.exitCode, 9);
  EXPECT_EQ(r.out, "");
  // ASSERT, not EXPECT: the first-line and remainder splits below only mean something with exactly
  // two newlines, so a wrong count ends the helper here.
  ASSERT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
  const std::string firstLine = r.err.substr(0, r.err.find('\n'));
  // rfind from position 0 can only match at the start, so this checks that the first line begins
  // with "Aborting: ".
  EXPECT_EQ(firstLine.rfind("Aborting: ", 0), 0u) << r.err;
  EXPECT_NE(firstLine.find(named), std::string::npos) << r.err;
  // Everything after the first newline must equal kFailed exactly, so no further text may follow
  // it.
  EXPECT_EQ(r.err.substr(r.err.find('\n') + 1), kFailed);
  EXPECT_FALSE(fileExists(outFile));
}

// A bright tube of radius 2.5 voxels along z on a dark background.
std::vector<uint8_t> tubeVoxels(Size3 size) {
  std::vector<uint8_t> voxels;
  // Centre of the voxel grid: for 16 x 15 it is cx = 7.5, cy = 7, so the axis runs between two
  // voxel columns in x and through row 7 in y.
  const double cx = (size[0] - 1) / 2.0, cy = (size[1] - 1) / 2.0;
  // Pushed with x fastest, then y, then z, giving size[0]*size[1]*size[2] values; voxel (10, 7) is
  // 2.5 from the axis and gets 200, the corner (0, 0) is about 10.26 away and gets 20.
  for (unsigned z = 0; z < size[2]; ++z)
    for (unsigned y = 0; y < size[1]; ++y)
      for (unsigned x = 0; x < size[0]; ++x)
        voxels.push_back(std::hypot(x - cx, y - cy) <= 2.5 ? 200 : 20);
  return voxels;
}

// Each test gets a fresh TempDir holding tube.nii and flat.nii, written in SetUp; outputs are
// written to the same directory.
class VesselnessToolTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The 2.0 z spacing is what DefaultRunWritesTheTubeBrightestOnItsAxis expects to find again in
    // the output.
    writeVolume<uint8_t>(dir.file("tube.nii"), kSize, tubeVoxels(kSize), {1.0, 1.0, 2.0});
    // 16 * 15 * 6 spells out kSize, here and in ConstantResultIsWrittenAllZero; the literals must
    // change with kSize.
    writeVolume<uint8_t>(dir.file("flat.nii"), kSize, std::vector<uint8_t>(16 * 15 * 6, 90));
  }
  // Builds -a Vesselness -o <out> [-i <in>] and then one -p per parameter; an empty in leaves -i
  // out, which MissingMainImageFails relies on, and the default out is the file the refusal checks
  // look for.
  Ob4Result vesselness(const std::string& in, const std::vector<std::string>& parameters,
                       const std::string& out = "out.nii") {
    std::vector<std::string> arguments = {"-a", "Vesselness", "-o", dir.file(out)};
    if (!in.empty()) {
      arguments.push_back("-i");
      arguments.push_back(dir.file(in));
    }
    for (const std::string& p : parameters) {
      arguments.push_back("-p");
      arguments.push_back(p);
    }
    return runOb4console(arguments);
  }
  // Initialised at construction, so it is set before SetUp runs although declared after it.
  const Size3 kSize = {16, 15, 6};
  TempDir dir;
};

} // namespace

// Calls runOb4console directly because it adds -v, which the helper never passes.
TEST_F(VesselnessToolTest, DefaultRunWritesTheTubeBrightestOnItsAxis) {
  Ob4Result r = runOb4console(
      {"-v", "-a", "Vesselness", "-i", dir.file("tube.nii"), "-o", dir.file("out.nii")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Completed Vesselness: image saved to " + dir.file("out.nii") + "\n"),
            std::string::npos)
      << r.out;
  ReadVolume v = readVolume(dir.file("out.nii"));
  EXPECT_EQ(v.size, kSize);
  // The input's 1 x 1 x 2 spacing must be carried over to the output.
  EXPECT_EQ(v.spacing, (Spacing3{1.0, 1.0, 2.0}));
  // Frangi at sigma 1 answers along the rim of a wide tube; it must stay dark far away.
  EXPECT_EQ(*std::max_element(v.voxels.begin(), v.voxels.end()), 255);
  // Voxel (0, 0) lies about 10.26 voxels from the axis in every slice.
  EXPECT_EQ(v.at(0, 0, 3), 0);
}

TEST_F(VesselnessToolTest, MethodTextOutsideTheWordListRunsFrangi) {
  // The run without Method is the Frangi reference the other two are compared with.
  ASSERT_EQ(vesselness("tube.nii", {}, "default.nii").exitCode, 0);
  ASSERT_EQ(vesselness("tube.nii", {"Method=frangi"}, "lower.nii").exitCode, 0);
  ASSERT_EQ(vesselness("tube.nii", {"Method=Sato"}, "sato.nii").exitCode, 0);
  const std::vector<uint8_t> frangi = readVolume(dir.file("default.nii")).voxels;
  EXPECT_EQ(readVolume(dir.file("lower.nii")).voxels, frangi);
  // Sato must differ, which shows Method is honoured when it names a listed method.
  EXPECT_NE(readVolume(dir.file("sato.nii")).voxels, frangi);
}

TEST_F(VesselnessToolTest, ConstantResultIsWrittenAllZero) {
  // A flat grey image gives Sato and Erdt responses of pure round-off, 1e-15 to 1e-13,
  // which are stretched as any other range; a black one gives responses of exactly 0.
  writeVolume<uint8_t>(dir.file("black.nii"), kSize, std::vector<uint8_t>(16 * 15 * 6, 0));
  // Flat grey is only tried with Frangi, since its Sato and Erdt responses are round-off that gets
  // stretched.
  const std::pair<const char*, const char*> cases[] = {{"flat.nii", "Method=Frangi"},
                                                       {"black.nii", "Method=Frangi"},
                                                       {"black.nii", "Method=Sato"},
                                                       {"black.nii", "Method=Erdt"}};
  for (const auto& [image, method] : cases) {
    SCOPED_TRACE(std::string(image) + " " + method);
    // Three scales up to sigma 2; every case writes the same out.nii, which is read back before
    // the next run.
    Ob4Result r = vesselness(image, {method, "NumberOfScales=3", "StdevMax=2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ReadVolume v = readVolume(dir.file("out.nii"));
    // All zero, not merely dark: a constant response is not stretched.
    EXPECT_EQ(v.voxels, std::vector<uint8_t>(v.voxels.size(), 0));
  }
}

TEST_F(VesselnessToolTest, ResponseOfATinyRangeIsStretched) {
  // With C=1e-6 the Frangi responses stay below 1e-8; they are still written from 0 to
  // 255, brightest where the default run is.
  ASSERT_EQ(vesselness("tube.nii", {}, "default.nii").exitCode, 0);
  Ob4Result r = vesselness("tube.nii", {"C=1e-6"}, "tiny.nii");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<uint8_t> tiny = readVolume(dir.file("tiny.nii")).voxels;
  const std::vector<uint8_t> standard = readVolume(dir.file("default.nii")).voxels;
  EXPECT_EQ(*std::max_element(tiny.begin(), tiny.end()), 255);
  // Index of the first brightest voxel of the default run; the tiny-C output must be lit there
  // too.
  const auto brightest = std::max_element(standard.begin(), standard.end()) - standard.begin();
  EXPECT_GT(tiny[brightest], 0);
}

TEST_F(VesselnessToolTest, ScaleCountsThatCannotFinishAreRefused) {
  // Both counts are refused naming NumberOfScales; StdevMax=2 keeps the sigma range valid, so only
  // the count can cause the refusal.
  for (const char* count : {"NumberOfScales=1001", "NumberOfScales=2147483647"}) {
    SCOPED_TRACE(count);
    expectRefused(vesselness("tube.nii", {count, "StdevMax=2"}), "NumberOfScales",
                  dir.file("out.nii"));
  }
  // 1000 runs, and counts of 0 or below still run one scale.
  EXPECT_EQ(vesselness("tube.nii", {"NumberOfScales=1000", "StdevMax=2"}).exitCode, 0);
  // No StdevMax here; a negative count is accepted, unlike Scales=-1 in
  // RadiiFromMultiscaleVesselness, which is refused.
  EXPECT_EQ(vesselness("tube.nii", {"NumberOfScales=-3"}).exitCode, 0);
}

TEST_F(VesselnessToolTest, SigmaNotAboveZeroIsRefusedWithoutOutput) {
  // The parameters of one run and the word its Aborting line must contain.
  struct Case {
    std::vector<std::string> parameters;
    const char* named;
  };
  // The StdevMax cases add two or three scales, because with one scale StdevMax is unused; nan
  // counts as not above zero.
  const Case cases[] = {
      {{"StdevMin=0"}, "StdevMin"},
      {{"StdevMin=-1", "NumberOfScales=3"}, "StdevMin"},
      {{"StdevMin=nan"}, "StdevMin"},
      {{"StdevMax=0", "NumberOfScales=2"}, "StdevMax"},
      {{"StdevMax=-2", "NumberOfScales=3"}, "StdevMax"},
  };
  for (const Case& c : cases) {
    // The first parameter is the one under test, so it labels the failure.
    SCOPED_TRACE(c.parameters[0]);
    expectRefused(vesselness("tube.nii", c.parameters), c.named, dir.file("out.nii"));
  }
}

TEST_F(VesselnessToolTest, StdevMaxIsUnusedWithOneScale) {
  // Default scale count, so a negative StdevMax is accepted and an output is written.
  Ob4Result r = vesselness("tube.nii", {"StdevMax=-1"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fileExists(dir.file("out.nii")));
}

TEST_F(VesselnessToolTest, MissingMainImageFails) {
  Ob4Result r = vesselness("", {});
  EXPECT_EQ(r.exitCode, 9);
  // The whole error text is compared, both lines.
  EXPECT_EQ(r.err, std::string("Aborting: Vesselness needs a main image (-i)\n") + kFailed);
  EXPECT_FALSE(fileExists(dir.file("out.nii")));
}

namespace {

// A bright tube of radius 3 (physical units) along z through x = y = 15.5, its edge
// blurred as by a Gaussian of 1: 64 x 64 x 6 voxels of 0.5 x 0.5 x 1.
const Size3 kTubeSize = {64, 64, 6};
// Half-unit x and y spacing: physical 15.5 is voxel 31, and the 64 voxels span 0 to 31.5.
const Spacing3 kTubeSpacing = {0.5, 0.5, 1.0};

std::vector<uint8_t> blurredTubeVoxels() {
  std::vector<uint8_t> voxels;
  for (unsigned z = 0; z < kTubeSize[2]; ++z)
    for (unsigned y = 0; y < kTubeSize[1]; ++y)
      for (unsigned x = 0; x < kTubeSize[0]; ++x) {
        const double r = std::hypot(x * 0.5 - 15.5, y * 0.5 - 15.5);
        // A Gaussian step of sigma 1: r = 3 gives 10 + 100 = 110, the axis gives about 210, and
        // far outside it falls to 10.
        voxels.push_back(static_cast<uint8_t>(
            std::lround(10.0 + 200.0 * 0.5 * std::erfc((r - 3.0) / std::sqrt(2.0)))));
      }
  return voxels;
}

// Internal tree format: one branch through all the nodes, in order.
std::string treeText(const std::vector<std::array<double, 4>>& nodes) {
  // Header with the node count; an empty list gives "@NumberOfAllNodes 0".
  std::string text =
      "@TreeSkeleton2014_Internal\n@NumberOfAllNodes " + std::to_string(nodes.size()) + "\n";
  for (size_t i = 0; i < nodes.size(); ++i) {
    // End nodes of the single branch have one neighbour, inner nodes two; a lone node counts as an
    // end.
    const unsigned connections = (i == 0 || i + 1 == nodes.size()) ? 1 : 2;
    char line[160];
    // Each node line is x y z connection-count radius; %g prints 15.5 and 7.5 exactly.
    std::snprintf(line, sizeof line, "\t%g %g %g %u %g\n", nodes[i][0], nodes[i][1], nodes[i][2],
                  connections, nodes[i][3]);
    text += line;
  }
  // Branch line: tab, node count, then the indices 0 to n-1 in order.
  text += "@NumberOfBranches 1\n\t" + std::to_string(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i)
    text += " " + std::to_string(i);
  return text + "\n";
}

class RadiiFromMultiscaleVesselnessTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The tree's radius 7.5 differs from the tube's 3, so a measured radius can be told from a
    // copied one.
    writeVolume<uint8_t>(dir.file("tube.nii"), kTubeSize, blurredTubeVoxels(), kTubeSpacing);
    // Along the axis, radius 7.5 as read; z = 1 .. 4.
    writeFile(dir.file("axis.txt"), treeText({{15.5, 15.5, 1, 7.5},
                                              {15.5, 15.5, 2, 7.5},
                                              {15.5, 15.5, 3, 7.5},
                                              {15.5, 15.5, 4, 7.5}}));
  }
  // Output is always out.txt; withImage false drops -i and an empty tree name drops -t, for the
  // missing-image and no-tree tests.
  Ob4Result radii(const std::string& tree, const std::vector<std::string>& parameters,
                  bool withImage = true) {
    std::vector<std::string> arguments = {"-a", "RadiiFromMultiscaleVesselness", "-o",
                                          dir.file("out.txt")};
    if (withImage) {
      arguments.push_back("-i");
      arguments.push_back(dir.file("tube.nii"));
    }
    if (!tree.empty()) {
      arguments.push_back("-t");
      arguments.push_back(dir.file(tree));
    }
    for (const std::string& p : parameters) {
      arguments.push_back("-p");
      arguments.push_back(p);
    }
    return runOb4console(arguments);
  }
  Tree written() {
    Tree tree;
    // EXPECT, not ASSERT, so a failed load is recorded and the tree is still returned, leaving the
    // callers' node-count ASSERT to stop the test.
    EXPECT_TRUE(tree.load(dir.file("out.txt").c_str()));
    return tree;
  }
  TempDir dir;
};

} // namespace

TEST_F(RadiiFromMultiscaleVesselnessTest, MeasuresTheTubeRadiusInPhysicalUnits) {
  Ob4Result r = runOb4console({"-v", "-a", "RadiiFromMultiscaleVesselness", "-i",
                               dir.file("tube.nii"), "-t", dir.file("axis.txt"), "-o",
                               dir.file("out.txt"), "-p", "StdevMax=6", "-p", "Scales=8"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // No warning, since all four nodes lie inside the image.
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Completed RadiiFromMultiscaleVesselness: tree saved to " +
                       dir.file("out.txt") + "\n"),
            std::string::npos);
  Tree tree = written();
  ASSERT_EQ(tree.nodeCount(), 4u);
  ASSERT_EQ(tree.count(), 1u);
  // One branch of all four nodes, as written.
  EXPECT_EQ(tree.count(0), 4u);
  for (unsigned i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const NodeIn3D node = tree.node(i);
    // Positions come back unchanged; only the radius is measured, within 0.3 of the tube's 3.
    EXPECT_EQ(node.x, 15.5);
    EXPECT_EQ(node.y, 15.5);
    EXPECT_EQ(node.z, i + 1.0);
    EXPECT_NEAR(node.radius, 3.0, 0.3);
  }
}

TEST_F(RadiiFromMultiscaleVesselnessTest, WithoutTreeWritesAnEmptyTree) {
  Ob4Result r = radii("", {});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Without -t the output is the empty tree's exact text.
  EXPECT_EQ(readFile(dir.file("out.txt")),
            "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 0\n@NumberOfBranches 0\n");
}

TEST_F(RadiiFromMultiscaleVesselnessTest, NodesOutsideTheImageKeepTheirRadius) {
  // x = -1.6 is voxel -3 (-3.2 + 0.5 truncated); x = 32 is voxel 64, one past the end.
  writeFile(dir.file("partly.txt"), treeText({{-1.6, 15.5, 2, 7.5},
                                              {15.5, 15.5, 2, 1.25},
                                              {15.5, 15.5, 3, 1.25},
                                              {32, 15.5, 3, 4.5}}));
  Ob4Result r = radii("partly.txt", {"StdevMax=6", "Scales=8"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Only the two outside nodes are counted in the warning.
  EXPECT_EQ(r.err, "Warning: 2 of 4 tree nodes lie outside the image and keep their input "
                   "radii.\n");
  Tree tree = written();
  ASSERT_EQ(tree.nodeCount(), 4u);
  // Exact float match: kept radii are copied, while the inside nodes, given 1.25, come out near 3.
  EXPECT_EQ(tree.node(0).radius, 7.5f);
  EXPECT_NEAR(tree.node(1).radius, 3.0, 0.3);
  EXPECT_NEAR(tree.node(2).radius, 3.0, 0.3);
  EXPECT_EQ(tree.node(3).radius, 4.5f);
}

TEST_F(RadiiFromMultiscaleVesselnessTest, ZeroOrOneScaleGivesStdevMin) {
  for (const char* scales : {"Scales=0", "Scales=1"}) {
    SCOPED_TRACE(scales);
    // StdevMax is not used with fewer than two scales.
    Ob4Result r = radii("axis.txt", {scales, "StdevMin=0.8", "StdevMax=-3"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Tree tree = written();
    ASSERT_EQ(tree.nodeCount(), 4u);
    for (unsigned i = 0; i < 4; ++i)
      EXPECT_EQ(tree.node(i).radius, 0.8f);
  }
}

TEST_F(RadiiFromMultiscaleVesselnessTest, UnusableScalesAndSigmasAreRefusedWithoutOutput) {
  struct Case {
    std::vector<std::string> parameters;
    const char* named;
  };
  // Scales=-1 is refused here, though Vesselness runs NumberOfScales=-3; inf and nan sigmas are
  // refused as well as zero and negative ones.
  const Case cases[] = {
      {{"Scales=-1"}, "Scales"},
      {{"Scales=1001"}, "Scales"},
      {{"StdevMin=0"}, "StdevMin"},
      {{"StdevMin=-0.5", "Scales=0"}, "StdevMin"},
      {{"StdevMin=inf"}, "StdevMin"},
      {{"StdevMax=0"}, "StdevMax"},
      {{"StdevMax=-2", "Scales=2"}, "StdevMax"},
      {{"StdevMax=nan"}, "StdevMax"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters[0]);
    expectRefused(radii("axis.txt", c.parameters), c.named, dir.file("out.txt"));
  }
}

TEST_F(RadiiFromMultiscaleVesselnessTest, MissingMainImageFails) {
  // A tree is given but no -i; the whole error text is compared.
  Ob4Result r = radii("axis.txt", {}, false);
  EXPECT_EQ(r.exitCode, 9);
  EXPECT_EQ(r.err,
            std::string("Aborting: RadiiFromMultiscaleVesselness needs a main image (-i)\n") +
                kFailed);
  EXPECT_FALSE(fileExists(dir.file("out.txt")));
}
