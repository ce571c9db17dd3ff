/*
 * Runs Tree::correctConnectivity over a table of small inline trees and checks its return value,
 * the x of each remaining node, each node's connection count and the rewritten branch index lists.
 * The table covers branches whose ends meet being joined or turned into a joint, repeated indices
 * within a branch, unreferenced nodes being dropped and renumbered, and nodes merging only within
 * the tolerance. Separate tests check that empty or out-of-range input returns false and leaves
 * the tree as it was, which radius a merged node keeps, and that a second run recounts
 * connections.
 */
#include "TreeTestTrees.h"
#include "tree/Tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

// Used both in input points and in expected xs; plain == never matches NaN, which is why xs are
// compared as text.
const double nan = std::numeric_limits<double>::quiet_NaN();

// One table row: the input points and branches, the tolerance passed to correctConnectivity, its
// expected return, and the expected nodes and branches afterwards. In the first row nodes 1, 2 and
// 4 all sit at the origin and merge into one node that is an end of all three branches, so xs is
// {-1, 0, 1, 0} and counts is {1, 3, 1, 1}.
struct RepairCase {
  std::string name;
  std::vector<Point> points;
  std::vector<Entries> branches;
  double tolerance;
  bool result;
  std::vector<double> xs; // x of the remaining nodes, in order
  // Expected connections value of each remaining node, in node order.
  std::vector<std::uint32_t> counts;
  std::vector<Entries> repaired;
};

// Points on the x axis unless a case needs another axis.
const std::vector<RepairCase> repairCases = {
    {"three ends at one point make a joint of three",
     {{-1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}},
     {{0, 1}, {2, 3}, {4, 5}},
     1e-6,
     true,
     {-1, 0, 1, 0},
     {1, 3, 1, 1},
     {{0, 1}, {1, 2}, {1, 3}}},
    {"last end on a first end joins in order",
     {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}},
     {{0, 1}, {2, 3}},
     1e-6,
     true,
     {0, 1, 2},
     {1, 2, 1},
     {{0, 1, 2}}},
    {"last end on a last end appends the other reversed",
     {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 0, 0}},
     {{0, 1}, {2, 3}},
     1e-6,
     true,
     {0, 1, 2},
     {1, 2, 1},
     {{0, 1, 2}}},
    {"first end on a first end reverses the earlier branch",
     {{1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
     {{0, 1}, {2, 3}},
     1e-6,
     true,
     {1, 0, 2},
     {2, 1, 1},
     {{1, 0, 2}}},
    {"first end on a last end reverses both",
     {{1, 0, 0}, {0, 0, 0}, {2, 0, 0}, {1, 0, 0}},
     {{0, 1}, {2, 3}},
     1e-6,
     true,
     {1, 0, 2},
     {2, 1, 1},
     {{1, 0, 2}}},
    {"a chain of pieces joins into one branch",
     {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}},
     {{0, 1}, {4, 5}, {2, 3}},
     1e-6,
     true,
     {0, 1, 2, 3},
     {1, 2, 2, 1},
     {{0, 1, 2, 3}}},
    {"a closed loop is left as it is",
     {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}},
     {{0, 1, 2, 3}},
     1e-6,
     true,
     {0, 1, 1},
     {2, 2, 2},
     {{0, 1, 2, 0}}},
    {"a trailing repeat stays and counts three",
     {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 0, 0}},
     {{0, 1, 2, 3}},
     1e-6,
     true,
     {0, 1, 2},
     {1, 2, 3},
     {{0, 1, 2, 2}}},
    {"runs of one node collapse",
     {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
     {{0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1, 2}},
     1e-6,
     true,
     {0, 1, 2},
     {10, 5, 1},
     {{0, 0}, {0, 0}, {0, 1}, {0, 1, 2}}},
    {"only empty branches leave an empty tree",
     {{0, 0, 0}, {1, 0, 0}},
     {{}, {}},
     1e-6,
     false,
     {},
     {},
     {}},
    {"unreferenced nodes are dropped and the rest renumbered",
     {{5, 0, 0}, {0, 0, 0}, {6, 0, 0}, {1, 0, 0}},
     {{}, {3, 1}},
     1e-6,
     true,
     {0, 1},
     {1, 1},
     {{1, 0}}},
    {"nodes 1e-6 apart merge",
     {{0, 0, 0}, {1, 0, 0}, {1e-6, 0, 0}, {-1, 0, 0}, {0, 1, 0}},
     {{0, 1}, {2, 3}, {0, 4}},
     1e-6,
     true,
     {0, 1, -1, 0},
     {3, 1, 1, 1},
     {{0, 1}, {0, 2}, {0, 3}}},
    {"nodes 2e-6 apart stay apart",
     {{0, 0, 0}, {1, 0, 0}, {2e-6, 0, 0}, {-1, 0, 0}, {0, 1, 0}},
     {{0, 1}, {2, 3}, {0, 4}},
     1e-6,
     true,
     {0, 1, 2e-6, -1, 0},
     {2, 1, 1, 1, 1},
     {{1, 0, 4}, {2, 3}}},
    {"closeness is measured from the surviving node",
     {{0, 0, 0}, {9e-7, 0, 0}, {1.8e-6, 0, 0}},
     {{0}, {1}, {2}},
     1e-6,
     true,
     {0, 1.8e-6},
     {2, 1},
     {{0}, {1}}},
    {"a coordinate that is not a number is never close",
     {{nan, 0, 0}, {nan, 0, 0}, {0, nan, 0}, {0, nan, 0}},
     {{0, 2}, {1, 3}},
     1e-6,
     true,
     {nan, nan, 0, 0},
     {1, 1, 1, 1},
     {{0, 2}, {1, 3}}},
    {"a tolerance of 0 merges only equal positions",
     {{0, 0, 0}, {-0.0, 0, 0}, {1e-300, 0, 0}},
     {{0}, {1}, {2}},
     0,
     true,
     {0, 1e-300},
     {2, 1},
     {{0}, {1}}},
    {"a negative tolerance merges nothing",
     {{0, 0, 0}, {0, 0, 0}},
     {{0, 1}},
     -1,
     true,
     {0, 0},
     {1, 1},
     {{0, 1}}},
};

// Prints each x with 17 significant digits, enough to tell any two doubles apart, so a NaN matches
// a NaN and 0 differs from -0, which lets the tolerance-0 row check which of those two nodes
// survived.
std::vector<std::string> xTexts(const std::vector<double>& xs) {
  std::vector<std::string> texts;
  for (double x : xs) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", x);
    texts.push_back(text);
  }
  return texts;
}

TEST(TreeRepair, Cases) {
  for (const RepairCase& c : repairCases) {
    // Tags any failure below with the row's name, since one test covers every row.
    SCOPED_TRACE(c.name);
    Tree tree = makeTree(c.points, c.branches);
    // Starts every count at 7, a value no row expects, so the counts can only match if the repair
    // writes each surviving node's count.
    for (NodeIn3D& n : tree.nodes)
      n.connections = 7;
    EXPECT_EQ(tree.correctConnectivity(c.tolerance), c.result);
    EXPECT_EQ(xTexts(xsOf(tree)), xTexts(c.xs));
    EXPECT_EQ(countsOf(tree), c.counts);
    EXPECT_EQ(entriesOf(tree), c.repaired);
  }
}

// A tree with a node but no branch and one with an empty branch but no node both return false; the
// first keeps its count of 5 and the second still reports count() of 1.
TEST(TreeRepair, EmptyTreesAreRefusedUnchanged) {
  Tree noBranch = makeTree({{0, 0, 0}}, {});
  noBranch.nodes[0].connections = 5;
  EXPECT_FALSE(noBranch.correctConnectivity(1e-6));
  EXPECT_EQ(countsOf(noBranch), (std::vector<std::uint32_t>{5}));
  Tree noNode = makeTree({}, {{}});
  EXPECT_FALSE(noNode.correctConnectivity(1e-6));
  EXPECT_EQ(noNode.count(), 1u);
}

TEST(TreeRepair, EntryOutsideTheNodeListIsRefusedUnchanged) {
  // Index 2 points past the two nodes, so repair must return false without touching the branches
  // or the count of 5 on node 0.
  Tree tree = makeTree({{0, 0, 0}, {1, 0, 0}}, {{}, {0, 2}});
  tree.nodes[0].connections = 5;
  EXPECT_FALSE(tree.correctConnectivity(1e-6));
  EXPECT_EQ(entriesOf(tree), (std::vector<Entries>{{}, {0, 2}}));
  EXPECT_EQ(countsOf(tree), (std::vector<std::uint32_t>{5, 0}));
}

TEST(TreeRepair, MergedNodeKeepsTheOlderNodesRadius) {
  // Nodes 1, 2 and 4 share (1, 0, 0) and are ends of all three branches, so they merge into
  // remaining node 1 with three connections.
  Tree tree = makeTree({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 0, 0}, {1, -1, 0}},
                       {{0, 1}, {2, 3}, {4, 5}});
  // Distinct radii show which node survived: the expected radius 1 is that of node 1, the lowest
  // index of the three.
  tree.nodes[1].radius = 1;
  tree.nodes[2].radius = 2;
  tree.nodes[4].radius = 3;
  ASSERT_TRUE(tree.correctConnectivity(1e-6));
  ASSERT_EQ(tree.nodeCount(), 4u);
  EXPECT_EQ(tree.node(1).radius, 1);
  EXPECT_EQ(tree.node(1).connections, 3u);
}

TEST(TreeRepair, RepeatedRepairRecountsStaleCounts) {
  // [a, b, b, c] collapses to [a, b, c] but b keeps the count of four entries.
  Tree tree = makeTree({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 1, 2}});
  ASSERT_TRUE(tree.correctConnectivity(1e-6));
  EXPECT_EQ(countsOf(tree), (std::vector<std::uint32_t>{1, 4, 1}));
  // The second run starts from [a, b, c], so b is counted from its two entries and the stale 4 is
  // replaced.
  ASSERT_TRUE(tree.correctConnectivity(1e-6));
  EXPECT_EQ(countsOf(tree), (std::vector<std::uint32_t>{1, 2, 1}));
}

} // namespace
