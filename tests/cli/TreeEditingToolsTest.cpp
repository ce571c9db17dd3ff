// The tree editing tools run by the built program: ExtendBranches against the tip
// extension computed here on the same files, and the branch editing tools on small
// trees written inline.

#include "TubeSegments.h"
#include "fixtures/Ob4Run.h"
#include "fixtures/TempDir.h"
#include "fixtures/TestImages.h"
#include "skeleton/TreeExtend.h"
#include "tree/Tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The line that follows every Aborting line when a tool's method returns false.
const std::string kFailed = "Executing: Error - the method returned false\n";
// Printed by a tool that succeeds but has no branches to write; no output file is created then.
const std::string kNoBranches = "Warning: no tree written: the input tree has no branches\n";

// Radius is a float, as the tree holds it; it is widened to double for printing.
struct Node {
  double x, y, z;
  float radius;
};

// A tree file in the internal format (connection counts 0: the reader recounts them).
std::string internalTree(const std::vector<Node>& nodes,
                         const std::vector<std::vector<unsigned>>& branches) {
  // The node count in the header is taken from the vector, so it always matches the node lines
  // that follow.
  std::string text =
      "@TreeSkeleton2014_Internal\n@NumberOfAllNodes " + std::to_string(nodes.size()) + "\n";
  for (const Node& n : nodes) {
    char line[128];
    // %g writes at most six significant digits, which is exact for the small values these tests
    // use (0.5, 1.25, -1); the fourth column is written as 0.
    std::snprintf(line, sizeof line, "\t%g %g %g 0 %g\n", n.x, n.y, n.z, double(n.radius));
    text += line;
  }
  text += "@NumberOfBranches " + std::to_string(branches.size()) + "\n";
  for (const std::vector<unsigned>& b : branches) {
    // Each branch line is its node count followed by the node indices, in branch order.
    text += "\t" + std::to_string(b.size());
    for (unsigned e : b)
      text += " " + std::to_string(e);
    text += "\n";
  }
  return text;
}

class TreeEditingToolsTest : public ::testing::Test {
protected:
  std::string file(const std::string& name) const { return dir.file(name); }
  // Runs the program after removing the result of an earlier run.
  Ob4Result run(const std::vector<std::string>& arguments) {
    // Removing out.txt first means fileExists afterwards only reports a file written by this run.
    std::filesystem::remove(file("out.txt"));
    return runOb4console(arguments);
  }
  TempDir dir;
};

// --- ExtendBranches ----------------------------------------------------------------------

constexpr Size3 kTubeSize = {32, 20, 16};
// Spacing differs per axis, so physical position is voxel times spacing: voxel (12, 10, 8) lies at
// (6.0, 10.0, 12.0).
constexpr Spacing3 kTubeSpacing = {0.5, 1.0, 1.5};

class ExtendBranchesTest : public TreeEditingToolsTest {
protected:
  void SetUp() override {
    // A tube along x from voxel 6 to 25, and the middle of its axis as a tree in
    // physical units.
    writeVolume<uint8_t>(file("tube.mha"), kTubeSize,
                         segmentVolume(kTubeSize, {{{6, 10, 8}, {25, 10, 8}, 1.5}}), kTubeSpacing);
    std::vector<Node> nodes;
    // x from 12 to 18 gives seven nodes at physical x 6.0 to 9.0; y is 10 * 1.0 and z is 8 * 1.5 =
    // 12, so the nodes lie on the axis of the tube.
    for (int x = 12; x <= 18; ++x)
      nodes.push_back({x * 0.5, 10.0, 12.0, 1.25f});
    writeFile(file("cut.txt"), internalTree(nodes, {{0, 1, 2, 3, 4, 5, 6}}));
  }

  // The optional "-v" comes after the fixed arguments, and each parameter becomes its own "-p"
  // pair.
  Ob4Result extend(const std::vector<std::string>& parameters, bool verbose = false) {
    std::vector<std::string> arguments = {"-a", "ExtendBranches", "-i", file("tube.mha"),
                                          "-t", file("cut.txt"),  "-o", file("out.txt")};
    if (verbose)
      arguments.push_back("-v");
    for (const std::string& p : parameters) {
      arguments.push_back("-p");
      arguments.push_back(p);
    }
    return run(arguments);
  }

  // The tree file that the tip extension of the same image and tree gives.
  std::string expected(double minCriterion, int maxNodes, double sigma, bool normalize,
                       double alpha1, double alpha2) {
    // The reference image is rebuilt from the volume as written to disk, with its spacing, so the
    // extension computed here sees the same voxels as the program.
    const ReadVolume volume = readVolume(file("tube.mha"));
    auto image = TreeExtend::DoubleImage::New();
    image->SetRegions(TreeExtend::DoubleImage::RegionType(
        TreeExtend::DoubleImage::SizeType{{volume.size[0], volume.size[1], volume.size[2]}}));
    image->SetSpacing(volume.spacing.data());
    image->Allocate();
    // The uint8 voxels become doubles; the buffer has size[0] * size[1] * size[2] elements, which
    // is the number of voxels read.
    std::copy(volume.voxels.begin(), volume.voxels.end(), image->GetBufferPointer());
    Tree tree;
    EXPECT_TRUE(tree.load(file("cut.txt").c_str()));
    // The arguments follow the constructor's order: minimum criterion, maximum nodes, sigma,
    // normalisation and the two alphas.
    TreeExtend extension(&tree, image, minCriterion, maxNodes, sigma, normalize, alpha1, alpha2);
    extension.getResult().save(file("expected.txt").c_str(), 0);
    return readFile(file("expected.txt"));
  }
};

TEST_F(ExtendBranchesTest, WritesTheExtensionOfTheInputTreeUnderItsResultName) {
  Ob4Result r = extend({}, true);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Verbose mode echoes the defaults in the order the tool reads them, with MaxNodes last.
  EXPECT_NE(r.out.find("  MinCriterion=0.5\n  Sigma=0.5\n  Normalize=Yes\n  Alpha1=0.5\n"
                       "  Alpha2=2.0\n  MaxNodes=100\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Completed extendedTree: tree saved to " + file("out.txt") + "\n"),
            std::string::npos)
      << r.out;
  const std::string written = readFile(file("out.txt"));
  EXPECT_EQ(written, expected(0.5, 100, 0.5, true, 0.5, 2.0));

  // Grown along the tube at both ends into one branch, with new nodes of radius 0.
  Tree tree;
  ASSERT_TRUE(tree.load(file("out.txt").c_str()));
  EXPECT_EQ(tree.count(), 1u);
  // Seven input nodes plus more than six new ones: the tree has grown at one end or both.
  EXPECT_GT(tree.nodeCount(), 7u + 6u);
  // The tube runs from voxel 6 to 25, physical x 3.0 to 12.5, and the input ends at 6.0 and 9.0;
  // both ends must pass 4.5 and 10.5, growing more than 1.5 at each side.
  EXPECT_LT(std::min(tree.node(0, 0).x, tree.node(0, tree.count(0) - 1).x), 4.5);
  EXPECT_GT(std::max(tree.node(0, 0).x, tree.node(0, tree.count(0) - 1).x), 10.5);
  // Node 0 keeps the input radius 1.25, while the last node, a new one, has radius 0.
  EXPECT_EQ(tree.node(0).radius, 1.25f);
  EXPECT_EQ(tree.node(tree.nodeCount() - 1).radius, 0.0f);
}

TEST_F(ExtendBranchesTest, ParametersReachTheExtensionAsRead) {
  // These float values, widened to double, are what the tool passes on after reading the text in
  // single precision.
  const float f08 = 0.8f, f09 = 0.9f, f03 = 0.3f, f15 = 1.5f;
  struct Case {
    std::vector<std::string> parameters;
    double minCriterion;
    int maxNodes;
    double sigma;
    bool normalize;
    double alpha1, alpha2;
  };
  const Case cases[] = {
      // MaxNodes is read as a number and truncated.
      {{"MaxNodes=2.9"}, 0.5, 2, 0.5, true, 0.5, 2.0},
      {{"MaxNodes=0"}, 0.5, 0, 0.5, true, 0.5, 2.0},
      {{"MaxNodes=-4"}, 0.5, -4, 0.5, true, 0.5, 2.0},
      {{"MaxNodes=100000"}, 0.5, 100000, 0.5, true, 0.5, 2.0},
      // Normalisation is on for exactly "Yes".
      {{"Normalize=Yes"}, 0.5, 100, 0.5, true, 0.5, 2.0},
      {{"Normalize=yes"}, 0.5, 100, 0.5, false, 0.5, 2.0},
      {{"Normalize=No"}, 0.5, 100, 0.5, false, 0.5, 2.0},
      {{"Normalize=YES"}, 0.5, 100, 0.5, false, 0.5, 2.0},
      {{"Normalize="}, 0.5, 100, 0.5, false, 0.5, 2.0},
      // Single precision widened.
      {{"Sigma=0.8", "MinCriterion=0.9", "Alpha1=0.3", "Alpha2=1.5"},
       f09,
       100,
       f08,
       true,
       f03,
       f15},
  };
  for (const Case& c : cases) {
    Ob4Result r = extend(c.parameters);
    ASSERT_EQ(r.exitCode, 0) << c.parameters[0] << r.err;
    EXPECT_EQ(r.err, "") << c.parameters[0];
    EXPECT_EQ(readFile(file("out.txt")),
              expected(c.minCriterion, c.maxNodes, c.sigma, c.normalize, c.alpha1, c.alpha2))
        << c.parameters[0];
  }
  // The cases tell the settings apart.
  EXPECT_NE(expected(0.5, 100, 0.5, true, 0.5, 2.0), expected(0.5, 100, 0.5, false, 0.5, 2.0));
  EXPECT_NE(expected(0.5, 2, 0.5, true, 0.5, 2.0), expected(0.5, 3, 0.5, true, 0.5, 2.0));
}

TEST_F(ExtendBranchesTest, MaxNodesZeroOrLessWritesTheInputTree) {
  // 0.9 truncates to 0, so all three values mean no node may be added and the input tree comes
  // back.
  for (const char* maxNodes : {"MaxNodes=0", "MaxNodes=0.9", "MaxNodes=-3"}) {
    Ob4Result r = extend({maxNodes});
    ASSERT_EQ(r.exitCode, 0) << maxNodes;
    Tree input, output;
    ASSERT_TRUE(input.load(file("cut.txt").c_str()));
    ASSERT_TRUE(output.load(file("out.txt").c_str()));
    EXPECT_EQ(output.nodeCount(), input.nodeCount()) << maxNodes;
    EXPECT_EQ(output.count(), 1u) << maxNodes;
  }
}

TEST_F(ExtendBranchesTest, RefusesSettingsThatCannotRun) {
  struct Case {
    std::string parameter;
    std::string message;
  };
  const std::string sigma = "Aborting: Sigma must be a finite number greater than 0\n";
  const std::string maxNodes = "Aborting: MaxNodes must be a number no greater than 100000\n";
  // Sigma must be positive and finite. MaxNodes -4 was accepted above, so only values over 100000,
  // infinity and NaN are refused.
  const Case cases[] = {
      {"Sigma=0", sigma},         {"Sigma=-0.5", sigma},         {"Sigma=nan", sigma},
      {"Sigma=inf", sigma},       {"MaxNodes=100001", maxNodes}, {"MaxNodes=1e9", maxNodes},
      {"MaxNodes=inf", maxNodes}, {"MaxNodes=nan", maxNodes},
  };
  for (const Case& c : cases) {
    Ob4Result r = extend({c.parameter});
    EXPECT_EQ(r.exitCode, 9) << c.parameter;
    EXPECT_EQ(r.out, "") << c.parameter;
    EXPECT_EQ(r.err, c.message + kFailed) << c.parameter;
    EXPECT_FALSE(fileExists(file("out.txt"))) << c.parameter;
  }
}

TEST_F(ExtendBranchesTest, FailsWithoutAnImageOrOnAnImageTooThinForTheHessian) {
  // Without "-i" the run fails before any extension is made.
  Ob4Result r = run({"-a", "ExtendBranches", "-t", file("cut.txt"), "-o", file("out.txt")});
  EXPECT_EQ(r.exitCode, 9);
  EXPECT_EQ(r.err, "Aborting: ExtendBranches needs a main image (-i)\n" + kFailed);
  EXPECT_FALSE(fileExists(file("out.txt")));

  // ITK's recursive Gaussian needs four voxels along every axis.
  writeVolume<uint8_t>(file("thin.mha"), {32, 20, 3}, std::vector<uint8_t>(32 * 20 * 3, 7));
  // A volume only three voxels deep along z is too thin for ITK's recursive Gaussian.
  r = run({"-a", "ExtendBranches", "-i", file("thin.mha"), "-t", file("cut.txt"), "-o",
           file("out.txt")});
  EXPECT_EQ(r.exitCode, 9);
  // Here the reason is printed on standard output, and standard error holds only the failure line.
  EXPECT_EQ(r.err, kFailed);
  EXPECT_NE(r.out.find("four pixels"), std::string::npos) << r.out;
  EXPECT_FALSE(fileExists(file("out.txt")));
}

// With an image but no tree, the run succeeds and writes a tree with no nodes and no branches.
TEST_F(ExtendBranchesTest, WithoutATreeWritesAnEmptyTree) {
  Ob4Result r = run({"-a", "ExtendBranches", "-i", file("tube.mha"), "-o", file("out.txt")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readFile(file("out.txt")),
            "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 0\n@NumberOfBranches 0\n");
}

// --- DisjoinBranches, JoinChecked, ConvertBranches ---------------------------------------

// A Y of the branches [0, 1], [1, 2, 3], [1, 4, 5] with tip radii 1, 2 and 3.
const std::vector<Node> kYNodes = {{0, 0, 0, 1}, {1, 0, 0, 0},  {2, 1, 0, 0},
                                   {3, 2, 0, 2}, {2, -1, 0, 0}, {3, -2, 0, 3}};
// The node section as written back: the counts are recounted, so joint node 1 has 3, the tips 0, 3
// and 5 have 1, and the rest have 2.
const std::string kYNodeLines =
    "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 6\n"
    "\t0 0 0 1 1\n\t1 0 0 3 0\n\t2 1 0 2 0\n\t3 2 0 1 2\n\t2 -1 0 2 0\n\t3 -2 0 1 3\n";

TEST_F(TreeEditingToolsTest, ConvertBranchesRebuildsIntoTheChosenForm) {
  writeFile(file("y.txt"), internalTree(kYNodes, {{0, 1}, {1, 2, 3}, {1, 4, 5}}));
  const std::string shortY = kYNodeLines + "@NumberOfBranches 3\n\t2 0 1\n\t3 1 2 3\n\t3 1 4 5\n";
  // The long form joins tip 5 through joint 1 to tip 0 as [5, 4, 1, 0], and keeps [1, 2, 3] as its
  // own branch.
  const std::string longY = kYNodeLines + "@NumberOfBranches 2\n\t4 5 4 1 0\n\t3 1 2 3\n";
  // Converting the long form back splits [5, 4, 1, 0] at joint 1 into [5, 4, 1] and [1, 0], with
  // the second piece placed last.
  const std::string shortOfLong =
      kYNodeLines + "@NumberOfBranches 3\n\t3 5 4 1\n\t3 1 2 3\n\t2 1 0\n";
  writeFile(file("long.txt"), longY);
  struct Case {
    std::string input;
    std::vector<std::string> format;
    std::string resultName;
    std::string tree;
  };
  const Case cases[] = {
      {"y.txt", {"-p", "Format=Long"}, "longBranchesFormat", longY},
      {"y.txt", {}, "shortBranchesFormat", shortY},
      {"long.txt", {}, "shortBranchesFormat", shortOfLong},
      {"long.txt", {"-p", "Format=Short"}, "shortBranchesFormat", shortOfLong},
      // Only "Long" exactly chooses the long form.
      {"long.txt", {"-p", "Format=long"}, "shortBranchesFormat", shortOfLong},
      {"long.txt", {"-p", "Format=Long"}, "longBranchesFormat", longY},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"-v",          "-a", "ConvertBranches", "-t",
                                          file(c.input), "-o", file("out.txt")};
    arguments.insert(arguments.end(), c.format.begin(), c.format.end());
    Ob4Result r = run(arguments);
    // The label used in the failure messages: the input file and, when given, its Format setting.
    const std::string name = c.input + (c.format.empty() ? "" : " " + c.format[1]);
    ASSERT_EQ(r.exitCode, 0) << name << r.err;
    EXPECT_EQ(r.err, "") << name;
    EXPECT_NE(r.out.find("Completed " + c.resultName + ": tree saved to " + file("out.txt") + "\n"),
              std::string::npos)
        << name << r.out;
    EXPECT_EQ(readFile(file("out.txt")), c.tree) << name;
  }
  // The input file is left as it was.
  EXPECT_EQ(readFile(file("long.txt")), longY);
}

TEST_F(TreeEditingToolsTest, DisjoinBranchesWritesTheFirstBranchAsATreeOfItsOwn) {
  // A Y of [0, 1, 2], [2, 3], [2, 4]: the first branch alone, both ends tips.
  writeFile(file("y.txt"),
            internalTree({{0, 0, 0, 0.5f}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 1, 0, 0}, {3, -1, 0, 0}},
                         {{0, 1, 2}, {2, 3}, {2, 4}}));
  // The verbose line names the saved tree branch0, not the tool.
  Ob4Result r = run({"-v", "-a", "DisjoinBranches", "-t", file("y.txt"), "-o", file("out.txt")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("First tree branch0 saved to " + file("out.txt") + "\n"), std::string::npos)
      << r.out;
  // Node 2 was a joint in the input and is now a tip, so its count drops to 1; radius 0.5 of node
  // 0 is kept.
  EXPECT_EQ(readFile(file("out.txt")), "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 3\n"
                                       "\t0 0 0 1 0.5\n\t1 0 0 2 0\n\t2 0 0 1 0\n"
                                       "@NumberOfBranches 1\n\t3 0 1 2\n");
}

TEST_F(TreeEditingToolsTest, JoinCheckedJoinsTheBranchesOfTheInputTree) {
  // [a, b], [b, c], [b, d]: each branch is added with its own copy of b, and the
  // repair merges the copies again into one joint.
  writeFile(file("y.txt"),
            internalTree({{0, 0, 0, 0}, {1, 0, 0, 0.5f}, {2, 1, 0, 0}, {2, -1, 0, 0}},
                         {{0, 1}, {1, 2}, {1, 3}}));
  Ob4Result r = run({"-v", "-a", "JoinChecked", "-t", file("y.txt"), "-o", file("out.txt")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Completed JoinChecked: tree saved to " + file("out.txt") + "\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(readFile(file("out.txt")), "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 4\n"
                                       "\t0 0 0 1 0\n\t1 0 0 3 0.5\n\t2 1 0 1 0\n\t2 -1 0 1 0\n"
                                       "@NumberOfBranches 3\n\t2 0 1\n\t2 1 2\n\t2 1 3\n");

  // The long form stays long: a branch through the joint keeps running through it.
  writeFile(file("long.txt"), internalTree(kYNodes, {{5, 4, 1, 0}, {1, 2, 3}}));
  // The nodes are numbered again along the long branch, so old nodes 5, 4, 1, 0 become 0 to 3 and
  // old 2, 3 become 4, 5; the branch [1, 2, 3] therefore reads 2 4 5.
  r = run({"-a", "JoinChecked", "-t", file("long.txt"), "-o", file("out.txt")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(file("out.txt")),
            "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 6\n"
            "\t3 -2 0 1 3\n\t2 -1 0 2 0\n\t1 0 0 3 0\n\t0 0 0 1 1\n\t2 1 0 2 0\n\t3 2 0 1 2\n"
            "@NumberOfBranches 2\n\t4 0 1 2 3\n\t3 2 4 5\n");
}

TEST_F(TreeEditingToolsTest, WithoutAnInputTree) {
  // DisjoinBranches and ConvertBranches succeed and say why no file was written;
  // JoinChecked, offered no tree with branches, fails. Only ConvertBranches reads Format.
  struct Case {
    const char* tool;
    int exitCode;
    std::string err;
    std::string errWithFormat;
  };
  // Only DisjoinBranches warns about Format, since ConvertBranches reads it and JoinChecked fails
  // before reading any parameter.
  const std::string unreadFormat =
      "Warning: parameter Format was given but not read by DisjoinBranches\n";
  const std::string noTree = "Aborting: JoinChecked needs a checked tree with branches (-t)\n";
  const Case cases[] = {
      {"DisjoinBranches", 0, kNoBranches, kNoBranches + unreadFormat},
      {"ConvertBranches", 0, kNoBranches, kNoBranches},
      {"JoinChecked", 9, noTree + kFailed, noTree + kFailed},
  };
  for (const Case& c : cases) {
    for (const std::vector<std::string>& format :
         {std::vector<std::string>{}, std::vector<std::string>{"-p", "Format=Long"}}) {
      std::vector<std::string> arguments = {"-a", c.tool, "-o", file("out.txt")};
      arguments.insert(arguments.end(), format.begin(), format.end());
      Ob4Result r = run(arguments);
      EXPECT_EQ(r.exitCode, c.exitCode) << c.tool;
      EXPECT_EQ(r.out, "") << c.tool;
      // The case's expected error text is chosen by whether Format was passed.
      EXPECT_EQ(r.err, format.empty() ? c.err : c.errWithFormat) << c.tool;
      EXPECT_FALSE(fileExists(file("out.txt"))) << c.tool;
    }
  }
}

// runOb4console is called directly, unlike run(), so the earlier out.txt stays in place before
// each tool runs.
TEST_F(TreeEditingToolsTest, AnEarlierFileIsLeftWhenNoTreeIsWritten) {
  writeFile(file("out.txt"), "kept");
  for (const char* tool : {"DisjoinBranches", "ConvertBranches", "JoinChecked"}) {
    runOb4console({"-a", tool, "-o", file("out.txt")});
    EXPECT_EQ(readFile(file("out.txt")), "kept") << tool;
  }
}

} // namespace
