// The ray-cast and erfc radius tools run by the built program: the trees they write,
// their refusals, and the same bytes whatever the thread count.

#include "fixtures/Ob4Run.h"
#include "fixtures/TempDir.h"
#include "fixtures/TestImages.h"
#include "tree/Tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The second line the program writes to stderr after any abort message, so every expected error
// text ends with it.
const char* const kFailed = "Executing: Error - the method returned false\n";
// Tests that loop over this array check all four radius tools with the same expectations.
const char* const kTools[] = {"RadiiFromBinaryCrossSection", "RadiiFromBinaryOmnidirectional",
                              "RadiiFromCrossSectionErfcMatching",
                              "RadiiFromOmnidirectionalErfcMatching"};

// The image is a cube of 24 voxels a side, so valid indices run 0..23 and y = 24 lies one past the
// end.
constexpr unsigned kSide = 24;
constexpr double kAxis = 12.0; // x = y = 12, through voxel centres
constexpr double kRadius = 5.0;

// A cylinder of radius 5 along z: 255 within the radius and 0 outside (binary), or its
// edge blurred as by a Gaussian of one voxel (grey).
std::vector<uint8_t> cylinder(bool binary) {
  // Voxels are pushed with x varying fastest, then y, then z, so voxel (x, y, z) sits at index (z
  // * 24 + y) * 24 + x.
  std::vector<uint8_t> voxels;
  for (unsigned z = 0; z < kSide; ++z)
    for (unsigned y = 0; y < kSide; ++y)
      for (unsigned x = 0; x < kSide; ++x) {
        // Distance from the axis in the xy plane. For example, voxel x = 17, y = 12 has r = 5
        // exactly and is set in the binary image because the test is <=, while x = 18 gives r = 6
        // and stays 0.
        const double r = std::hypot(x - kAxis, y - kAxis);
        // Grey value 20 + 100 * erfc((r - 5) / sqrt 2). On the axis erfc is close to 2, giving
        // about 220; at r = 5 erfc(0) = 1 gives 120; far outside it falls to 20.
        voxels.push_back(binary ? (r <= kRadius ? 255 : 0)
                                : static_cast<uint8_t>(std::lround(
                                      20.0 + 100.0 * std::erfc((r - kRadius) / std::sqrt(2.0)))));
      }
  return voxels;
}

// Every node starts with radius 9, well away from the 0 and roughly 5 the tests expect, so the
// checks show whether a tool wrote the node's radius.
NodeIn3D node(double x, double y, double z) {
  NodeIn3D n;
  n.x = x;
  n.y = y;
  n.z = z;
  n.radius = 9;
  return n;
}

// One branch on the axis, z = 6 .. 18.
Tree axisTree() {
  Tree tree;
  BasicBranch branch;
  // z runs from 6 to 18 inclusive, giving the 13 nodes that later checks count.
  for (int z = 6; z <= 18; ++z) {
    // The index is taken before the node is pushed, so it equals the position the node then takes
    // (0..12).
    branch.nodeIndices.push_back(static_cast<uint32_t>(tree.nodes.size()));
    tree.nodes.push_back(node(kAxis, kAxis, z));
  }
  tree.branches.push_back(branch);
  return tree;
}

// Three branches near the axis meeting at a joint, the nodes a little off the axis so
// that every node measures differently.
Tree jointTree() {
  Tree tree;
  // Nine nodes at z = 8..16, each shifted from the axis by at most 0.3 in x and 0.4 in y.
  for (int k = 0; k < 9; ++k)
    tree.nodes.push_back(node(kAxis + 0.3 * std::sin(k), kAxis + 0.4 * std::cos(2.0 * k), 8 + k));
  // Nodes 9 and 10 step off the axis in x at about z = 12, forming a side branch.
  tree.nodes.push_back(node(kAxis + 1.1, kAxis + 0.2, 12.3));
  tree.nodes.push_back(node(kAxis + 2.3, kAxis + 0.1, 12.4));
  // All three branches share node 4 (z = 12), the joint, and the tree has 11 nodes, the count the
  // joint-tree checks expect.
  tree.branches = {{{0, 1, 2, 3, 4}}, {{4, 5, 6, 7, 8}}, {{4, 9, 10}}};
  return tree;
}

// Each test gets a fresh TempDir holding both cylinders and both tree files before its body runs.
class RadiiToolsTest : public ::testing::Test {
protected:
  void SetUp() override {
    writeVolume<uint8_t>(dir.file("binary.nii"), {kSide, kSide, kSide}, cylinder(true));
    writeVolume<uint8_t>(dir.file("grey.nii"), {kSide, kSide, kSide}, cylinder(false));
    ASSERT_TRUE(axisTree().save(dir.file("axis.txt").c_str(), 0));
    ASSERT_TRUE(jointTree().save(dir.file("joint.txt").c_str(), 0));
  }

  // The binary tools measure the binary cylinder, the erfc tools the grey one.
  static std::string imageFor(const std::string& tool) {
    // Any tool with "Erfc" in its name gets grey.nii. For example,
    // RadiiFromCrossSectionErfcMatching reads grey.nii and RadiiFromBinaryOmnidirectional reads
    // binary.nii.
    return tool.find("Erfc") == std::string::npos ? "binary.nii" : "grey.nii";
  }

  // Runs `tool` on its cylinder with the tree file `tree` ("" for none), writing out.txt
  // after removing what an earlier run wrote.
  Ob4Result run(const std::string& tool, const std::string& tree,
                const std::vector<std::string>& parameters,
                const std::vector<std::string>& more = {}) {
    // Removing out.txt first means a later load reads only this run's output; removing a file that
    // does not exist just returns false.
    std::filesystem::remove(out());
    std::vector<std::string> arguments = {"-a", tool, "-i", dir.file(imageFor(tool)), "-o", out()};
    if (!tree.empty()) {
      arguments.push_back("-t");
      arguments.push_back(dir.file(tree));
    }
    for (const std::string& p : parameters) {
      arguments.push_back("-p");
      arguments.push_back(p);
    }
    // Extra flags such as -v or -n 8 go after the -p pairs.
    arguments.insert(arguments.end(), more.begin(), more.end());
    return runOb4console(arguments);
  }

  // Loads out.txt and returns the radii in node order. It uses EXPECT because a gtest ASSERT
  // cannot be used in a function that returns a value.
  std::vector<float> writtenRadii() {
    Tree tree;
    EXPECT_TRUE(tree.load(out().c_str()));
    std::vector<float> radii;
    for (const NodeIn3D& n : tree.nodes)
      radii.push_back(n.radius);
    return radii;
  }

  std::string out() const { return dir.file("out.txt"); }
  TempDir dir;
};

} // namespace

TEST_F(RadiiToolsTest, BinaryCrossSectionOfTheCylinderIsSlightlyAboveItsRadius) {
  Ob4Result r = run("RadiiFromBinaryCrossSection", "axis.txt", {}, {"-v"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Completed RadiiFromBinaryCrossSection: tree saved to " + out() + "\n"),
            std::string::npos)
      << r.out;
  Tree written;
  ASSERT_TRUE(written.load(out().c_str()));
  const Tree input = axisTree();
  // The output must keep the node count and a single branch, and each node's z must come through
  // unchanged.
  ASSERT_EQ(written.nodeCount(), input.nodeCount());
  ASSERT_EQ(written.count(), 1u);
  for (unsigned i = 0; i < written.nodeCount(); ++i) {
    EXPECT_EQ(written.nodes[i].z, input.nodes[i].z);
    // The accepted range 5.10..5.20 lies between the drawn radius 5 and the 5.5 that a single ray
    // along x reaches.
    EXPECT_NEAR(written.nodes[i].radius, 5.15, 0.05) << i;
  }
}

TEST_F(RadiiToolsTest, TheFanSizeDecidesThePoints) {
  // One ray along x stops at the outer face of the last set voxel, 5.5 from the axis; with
  // EigenWeight 0 its one point has no smaller moment; no rays measure nothing.
  const struct {
    std::vector<std::string> parameters;
    float radius;
  } cases[] = {
      {{"Directions=1", "EigenWeight=0.5"}, 5.5f},
      {{"Directions=1", "EigenWeight=0"}, 0.0f},
      {{"Directions=0"}, 0.0f},
  };
  // Each case runs on the 13-node axis tree and expects that same radius at every node.
  for (const auto& c : cases) {
    // The trace names the first and last parameter; for the one-parameter case that prints
    // "Directions=0 Directions=0".
    SCOPED_TRACE(c.parameters[0] + " " + c.parameters.back());
    ASSERT_EQ(run("RadiiFromBinaryCrossSection", "axis.txt", c.parameters).exitCode, 0);
    EXPECT_EQ(writtenRadii(), std::vector<float>(13, c.radius));
  }
  // With no directions, both cross-section tools also zero every one of the 11 nodes of the joint
  // tree.
  for (const char* tool : {"RadiiFromBinaryCrossSection", "RadiiFromCrossSectionErfcMatching"}) {
    ASSERT_EQ(run(tool, "joint.txt", {"Directions=0"}).exitCode, 0) << tool;
    EXPECT_EQ(writtenRadii(), std::vector<float>(11, 0.0f)) << tool;
  }
}

TEST_F(RadiiToolsTest, ErfcCrossSectionOfTheGreyCylinderIsWithinAFewPercent) {
  // The 3% tolerance accepts radii from 4.85 to 5.15.
  ASSERT_EQ(run("RadiiFromCrossSectionErfcMatching", "axis.txt", {}).exitCode, 0);
  for (float radius : writtenRadii())
    EXPECT_NEAR(radius, kRadius, 0.03 * kRadius);
}

TEST_F(RadiiToolsTest, OmnidirectionalToolsMeasureEveryNodeJointsIncluded) {
  for (const char* tool :
       {"RadiiFromBinaryOmnidirectional", "RadiiFromOmnidirectionalErfcMatching"}) {
    // A divider of 1 keeps the sphere of directions coarse. The tolerance of 1.0 accepts 4..6 at
    // each of the 11 nodes, the joint node 4 included.
    Ob4Result r = run(tool, "joint.txt", {"IcosahedronDivider=1"});
    ASSERT_EQ(r.exitCode, 0) << tool << r.err;
    const std::vector<float> radii = writtenRadii();
    ASSERT_EQ(radii.size(), 11u);
    for (float radius : radii)
      EXPECT_NEAR(radius, kRadius, 1.0) << tool;
  }
}

TEST_F(RadiiToolsTest, BinaryToolsGiveANodeOutsideTheImageZero) {
  Tree tree = axisTree();
  tree.nodes[0].x = -0.6; // voxel -1
  tree.nodes[12].y = 24;  // voxel 24, one past the end
  ASSERT_TRUE(tree.save(dir.file("outside.txt").c_str(), 0));
  for (const char* tool : {"RadiiFromBinaryCrossSection", "RadiiFromBinaryOmnidirectional"}) {
    ASSERT_EQ(run(tool, "outside.txt", {}).exitCode, 0) << tool;
    const std::vector<float> radii = writtenRadii();
    ASSERT_EQ(radii.size(), 13u);
    EXPECT_EQ(radii[0], 0.0f) << tool;
    EXPECT_EQ(radii[12], 0.0f) << tool;
    // The middle node (z = 12) still measures near the radius, so only the nodes outside the image
    // are zeroed.
    EXPECT_GT(radii[6], 4.5f) << tool;
  }
}

TEST_F(RadiiToolsTest, WithoutTreeEveryToolWritesAnEmptyTree) {
  for (const char* tool : kTools) {
    // An empty tree name adds no -t argument.
    Ob4Result r = run(tool, "", {});
    ASSERT_EQ(r.exitCode, 0) << tool << r.err;
    // The whole file is compared: the header and two zero counts and nothing else.
    EXPECT_EQ(readFile(out()),
              "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 0\n@NumberOfBranches 0\n")
        << tool;
  }
}

TEST_F(RadiiToolsTest, WithoutMainImageEveryToolFails) {
  for (const char* tool : kTools) {
    // The command is built directly because run always passes -i. The expected outcome is exit
    // code 9, the abort message, and no output file.
    Ob4Result r = runOb4console({"-a", tool, "-t", dir.file("axis.txt"), "-o", out()});
    EXPECT_EQ(r.exitCode, 9) << tool;
    EXPECT_EQ(r.err, "Aborting: " + std::string(tool) + " needs a main image (-i)\n" + kFailed);
    EXPECT_FALSE(fileExists(out())) << tool;
  }
}

TEST_F(RadiiToolsTest, SettingsThatCannotBeHeldOrFinishedAreRefusedBeforeAnyWork) {
  const struct {
    const char* tool;
    const char* parameter;
    const char* message;
  } cases[] = {
      {"RadiiFromBinaryOmnidirectional", "IcosahedronDivider=-1",
       "Aborting: IcosahedronDivider must be between 0 and 100"},
      {"RadiiFromOmnidirectionalErfcMatching", "IcosahedronDivider=101",
       "Aborting: IcosahedronDivider must be between 0 and 100"},
      {"RadiiFromBinaryCrossSection", "Directions=-1",
       "Aborting: Directions must be between 0 and 100000"},
      {"RadiiFromCrossSectionErfcMatching", "Directions=100001",
       "Aborting: Directions must be between 0 and 100000"},
      {"RadiiFromBinaryCrossSection", "DirectionSigma=40000",
       "Aborting: DirectionSigma must be a number below 40000"},
      {"RadiiFromCrossSectionErfcMatching", "DirectionSigma=nan",
       "Aborting: DirectionSigma must be a number below 40000"},
      {"RadiiFromCrossSectionErfcMatching", "ProfileSamples=0",
       "Aborting: ProfileSamples must be between 1 and 300"},
      {"RadiiFromOmnidirectionalErfcMatching", "ProfileSamples=301",
       "Aborting: ProfileSamples must be between 1 and 300"},
      {"RadiiFromCrossSectionErfcMatching", "ProfileDistance=inf",
       "Aborting: Parameter ProfileDistance=inf is not a finite number"},
      {"RadiiFromOmnidirectionalErfcMatching", "ProfileDistance=nan",
       "Aborting: Parameter ProfileDistance=nan is not a finite number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.parameter);
    // An earlier result under the output name stays as it was.
    writeFile(out(), "earlier result\n");
    Ob4Result r = runOb4console({"-a", c.tool, "-i", dir.file(imageFor(c.tool)), "-t",
                                 dir.file("axis.txt"), "-o", out(), "-p", c.parameter});
    // Refused runs print nothing to stdout, exit with 9, and report the bound followed by kFailed.
    EXPECT_EQ(r.exitCode, 9);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string(c.message) + "\n" + kFailed);
    EXPECT_EQ(readFile(out()), "earlier result\n");
  }
  // The bounds themselves are accepted.
  EXPECT_EQ(run("RadiiFromBinaryOmnidirectional", "axis.txt", {"IcosahedronDivider=100"}).exitCode,
            0);
  EXPECT_EQ(run("RadiiFromBinaryCrossSection", "axis.txt", {"Directions=100000"}).exitCode, 0);
  EXPECT_EQ(run("RadiiFromCrossSectionErfcMatching", "axis.txt",
                {"ProfileSamples=1", "Directions=4", "DirectionSigma=-3"})
                .exitCode,
            0);
}

TEST_F(RadiiToolsTest, SameBytesWhateverTheThreadCount) {
  for (const char* tool : kTools) {
    SCOPED_TRACE(tool);
    const std::vector<std::string> sphere = {"IcosahedronDivider=1"};
    // Runs the same tool on one thread, then on eight, and compares the two output files byte for
    // byte.
    ASSERT_EQ(run(tool, "joint.txt", sphere, {"-n", "1"}).exitCode, 0);
    const std::string one = readFile(out());
    ASSERT_EQ(run(tool, "joint.txt", sphere, {"-n", "8"}).exitCode, 0);
    EXPECT_EQ(readFile(out()), one);
    // Confirms the output holds all 11 joint nodes, so the equality is not between two empty
    // trees.
    EXPECT_NE(one.find("@NumberOfAllNodes 11\n"), std::string::npos) << one;
  }
}
