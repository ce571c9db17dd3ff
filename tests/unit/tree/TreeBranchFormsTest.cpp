/*
 * Checks the branch-level edits of Tree: the long and short rebuilds, splitting at an entry or at
 * a node, removing a node or a branch, and counting disconnected parts. The rebuild cases form a
 * table, and each case runs on two copies of one input, one copy per form.
 */
#include "TreeTestTrees.h"
#include "tree/Tree.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// Nodes 0..n-1 at distinct places with the given radii.
Tree lineTree(const std::vector<float>& radii, const std::vector<Entries>& branches) {
  // x = i keeps every node apart, so no merge alters the branches.
  std::vector<Point> points;
  for (std::size_t i = 0; i < radii.size(); ++i)
    points.push_back({static_cast<double>(i), static_cast<double>(i % 3), 0});
  Tree tree = makeTree(points, branches);
  for (std::size_t i = 0; i < radii.size(); ++i)
    tree.nodes[i].radius = radii[i];
  return tree;
}

struct RebuildCase {
  std::string name;
  std::vector<float> radii;
  std::vector<Entries> branches;
  std::vector<Entries> longForm;
  std::vector<Entries> shortForm;
};

// In the first case the tips are 0, 3 and 5, with radii 1, 2 and 3, so the long form starts at
// node 5.
const std::vector<RebuildCase> rebuildCases = {
    {"Y rooted at its thickest tip",
     {1, 0, 0, 2, 0, 3},
     {{0, 1}, {1, 2, 3}, {1, 4, 5}},
     {{5, 4, 1, 0}, {1, 2, 3}},
     {{0, 1}, {1, 2, 3}, {1, 4, 5}}},
    {"long Y back to short",
     {1, 0, 0, 2, 0, 3},
     {{5, 4, 1, 0}, {1, 2, 3}},
     {{5, 4, 1, 0}, {1, 2, 3}},
     {{5, 4, 1}, {1, 2, 3}, {1, 0}}},
    {"equal tips: the first tip met is the root", {1, 0, 1}, {{0, 1, 2}}, {{0, 1, 2}}, {{0, 1, 2}}},
    {"a thicker last tip turns the branch", {1, 0, 2}, {{0, 1, 2}}, {{2, 1, 0}}, {{0, 1, 2}}},
    {"two components: the second from its own thickest tip",
     {1, 2, 5, 0, 3, 4},
     {{0, 1}, {2, 3, 4}, {3, 5}},
     {{2, 3, 4}, {3, 5}, {1, 0}},
     {{0, 1}, {2, 3}, {3, 5}, {3, 4}}},
    {"a loop without tips starts at the first node of its first branch",
     {0, 0, 0, 0},
     {{1, 2, 3, 1}},
     {{0, 1, 2, 0}},
     {{0, 1, 2, 0}}},
    {"a loop hanging from a tip branch is walked as a new root",
     {0, 0, 0, 0},
     {{0, 1, 2, 0}, {1, 3}},
     {{3, 1}, {0, 1, 2, 0}},
     {{0, 1}, {1, 3}, {1, 2, 0}}},
    {"a branch through two joints is cut at each, tails at the end",
     {0, 0, 0, 0, 0, 0, 0},
     {{0, 1, 2, 3, 4}, {1, 5}, {3, 6}},
     {{0, 1, 2, 3, 4}, {1, 5}, {3, 6}},
     {{0, 1}, {1, 5}, {3, 6}, {1, 2, 3}, {3, 4}}},
};

TEST(TreeBranchForms, Rebuilds) {
  for (const RebuildCase& c : rebuildCases) {
    SCOPED_TRACE(c.name);
    Tree longTree = lineTree(c.radii, c.branches);
    // Copied before either rebuild so that both start from the same tree.
    Tree shortTree = longTree;
    ASSERT_TRUE(longTree.rebuildTreeLongBranches());
    EXPECT_EQ(entriesOf(longTree), c.longForm);
    ASSERT_TRUE(shortTree.rebuildTreeShortBranches());
    EXPECT_EQ(entriesOf(shortTree), c.shortForm);
  }
}

TEST(TreeBranchForms, RebuildsOfAnEmptyTreeFail) {
  Tree tree;
  EXPECT_FALSE(tree.rebuildTreeLongBranches());
  EXPECT_FALSE(tree.rebuildTreeShortBranches());
  Tree emptyBranches = makeTree({{0, 0, 0}}, {{}});
  EXPECT_FALSE(emptyBranches.rebuildTreeLongBranches());
}

// The refusals hit an end entry, a one-entry branch, a missing branch and an index past the end;
// none of them changes the branches.
TEST(TreeBranchForms, SplitBranch) {
  Tree tree = makeTree({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}, {2}});
  EXPECT_FALSE(tree.splitBranch(0, 0));
  EXPECT_FALSE(tree.splitBranch(0, 2));
  EXPECT_FALSE(tree.splitBranch(1, 0));
  EXPECT_FALSE(tree.splitBranch(2, 1));
  EXPECT_FALSE(tree.splitBranch(0, std::numeric_limits<unsigned int>::max()));
  EXPECT_FALSE(tree.splitBranch(1, std::numeric_limits<unsigned int>::max()));
  EXPECT_EQ(entriesOf(tree), (std::vector<Entries>{{0, 1, 2}, {2}}));
  tree.nodes[1].connections = 2;
  // Branch 0 keeps {0, 1} in place and the tail {1, 2} goes to the end, with node 1 in both.
  ASSERT_TRUE(tree.splitBranch(0, 1));
  EXPECT_EQ(entriesOf(tree), (std::vector<Entries>{{0, 1}, {2}, {1, 2}}));
  EXPECT_EQ(tree.node(1).connections, 2u);
}

// Branch 0 is cut at both of its inner 1s and branch 2 at its one inner 1. Each keeps its first
// piece in place, and the tails follow at the end in branch order. Branch 1 only ends at 1, so it
// stays whole.
TEST(TreeBranchForms, SplitNode) {
  // [a, n, c, n, d] with n = 1.
  Tree tree =
      makeTree({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {{0, 1, 2, 1, 3}, {1, 2}, {2, 1, 3}});
  EXPECT_FALSE(tree.splitNode(4));
  ASSERT_TRUE(tree.splitNode(1));
  EXPECT_EQ(entriesOf(tree),
            (std::vector<Entries>{{0, 1}, {1, 2}, {2, 1}, {1, 2, 1}, {1, 3}, {1, 3}}));
  Tree untouched = makeTree({{0, 0, 0}, {1, 0, 0}}, {{0, 1}});
  // Node 1 is only an end here, so the call succeeds and changes nothing.
  EXPECT_TRUE(untouched.splitNode(1));
  EXPECT_EQ(entriesOf(untouched), (std::vector<Entries>{{0, 1}}));
}

TEST(TreeBranchForms, RemoveNode) {
  Tree tree = makeTree({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {{1}, {0, 1, 2, 1, 3}});
  EXPECT_FALSE(tree.removeNode(4));
  // Later nodes shift down and every entry of 1 is dropped: {1} becomes empty but stays, and {0,
  // 1, 2, 1, 3} becomes {0, 2, 3}, renumbered {0, 1, 2}.
  ASSERT_TRUE(tree.removeNode(1));
  EXPECT_EQ(xsOf(tree), (std::vector<double>{0, 2, 3}));
  EXPECT_EQ(entriesOf(tree), (std::vector<Entries>{{}, {0, 1, 2}}));
}

TEST(TreeBranchForms, RemoveBranch) {
  const Tree start = makeTree({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {{0, 1}, {2, 3}});
  Tree tree = start;
  EXPECT_FALSE(tree.removeBranch(2, true));
  EXPECT_EQ(entriesOf(tree), entriesOf(start));
  ASSERT_TRUE(tree.removeBranch(0, false));
  EXPECT_EQ(entriesOf(tree), (std::vector<Entries>{{2, 3}}));
  EXPECT_EQ(tree.nodeCount(), 4u);
  Tree repaired = start;
  // With repair, nodes 0 and 1 lose their only branch and are removed; {2, 3} is renumbered {0,
  // 1}.
  ASSERT_TRUE(repaired.removeBranch(0, true));
  EXPECT_EQ(entriesOf(repaired), (std::vector<Entries>{{0, 1}}));
  EXPECT_EQ(xsOf(repaired), (std::vector<double>{2, 3}));
  EXPECT_FALSE(repaired.removeBranch(0, true)) << "nothing is left to repair";
}

struct PartsCase {
  std::vector<Entries> branches;
  unsigned int parts;
  std::vector<int> labels;
};

// Branches count as one part only when they share an end node: {0, 1, 2} and {1, 3} meet at an
// inner entry and stay apart. Labels number the parts in order of first branch, an empty branch
// gets -1, and a null pointer still returns the count.
TEST(TreeBranchForms, DisconnectedNumber) {
  const std::vector<PartsCase> cases = {
      {{{0, 1}, {2, 3}, {1, 2}}, 1, {0, 0, 0}}, {{{0, 1}, {2, 3}}, 2, {0, 1}},
      {{{0, 1, 2}, {1, 3}}, 2, {0, 1}},         {{{2, 3}, {4}, {0, 1}, {3, 0}}, 2, {0, 1, 0, 0}},
      {{{0, 1}, {}, {1, 2}}, 1, {0, -1, 0}},    {{}, 0, {}},
  };
  for (const PartsCase& c : cases) {
    Tree tree = makeTree({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}, c.branches);
    // Filled with 99 so that an unwritten label shows up.
    std::vector<int> labels(c.branches.size(), 99);
    EXPECT_EQ(tree.disconnectedNumber(labels.data()), c.parts);
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(tree.disconnectedNumber(nullptr), c.parts);
  }
}

} // namespace
