/*
 * Checks element access and editing on small trees built with makeTree. Out-of-range lookups give
 * sentinels rather than errors: count returns the largest unsigned int, node returns an all-zero
 * node, branch returns an empty vector and the setters return false.
 */
#include "TreeTestTrees.h"
#include "tree/Tree.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// What count(b) returns past the last branch; also used as an out-of-range node index.
const unsigned int allBits = std::numeric_limits<unsigned int>::max();

// The middle node gets count 2 and radius 4 so the setter tests can see which fields survive a
// call.
Tree threeNodeBranch() {
  Tree tree = makeTree({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}});
  tree.nodes[1].connections = 2;
  tree.nodes[1].radius = 4;
  return tree;
}

// Branch 0 is {0, 1, 0}: three entries over two nodes, so nodeIndex(0, 2) reads node 0 again.
TEST(TreeAccess, CountsAndIndexErrors) {
  Tree tree = makeTree({{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {}});
  EXPECT_EQ(tree.nodeCount(), 2u);
  EXPECT_EQ(tree.count(), 2u);
  EXPECT_EQ(tree.count(0), 3u);
  EXPECT_EQ(tree.count(1), 0u);
  EXPECT_EQ(tree.count(2), allBits);
  EXPECT_EQ(tree.nodeIndex(0, 2), 0u);
}

TEST(TreeAccess, BranchCopiesNodesInBranchOrder) {
  Tree tree = makeTree({{0, 0, 0}, {1, 0, 0}}, {{1, 0, 1}, {}});
  const std::vector<NodeIn3D> nodes = tree.branch(0);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0].x, 1);
  EXPECT_EQ(nodes[1].x, 0);
  EXPECT_EQ(nodes[2].x, 1);
  EXPECT_TRUE(tree.branch(1).empty());
  EXPECT_TRUE(tree.branch(2).empty());
}

// node(1, 0) names a missing branch, and node(0, 3) names a fourth entry of a three-entry branch.
TEST(TreeAccess, NodeOutOfRangeIsAZeroedNode) {
  Tree tree = threeNodeBranch();
  tree.nodes[0] = NodeIn3D{7, 8, 9, 5, 3};
  for (const NodeIn3D& n : {tree.node(3), tree.node(allBits), tree.node(1, 0), tree.node(0, 3)}) {
    EXPECT_EQ(n.x, 0);
    EXPECT_EQ(n.y, 0);
    EXPECT_EQ(n.z, 0);
    EXPECT_EQ(n.connections, 0u);
    EXPECT_EQ(n.radius, 0);
  }
  EXPECT_EQ(tree.node(0, 0).x, 7);
  EXPECT_EQ(tree.node(0).connections, 5u);
}

// The count stays 2 only because moved was copied from node 1; the second call replaces it.
TEST(TreeAccess, SetNodeReplacesAllFields) {
  Tree tree = threeNodeBranch();
  NodeIn3D moved = tree.node(1);
  moved.x = 10;
  ASSERT_TRUE(tree.setNode(moved, 1));
  EXPECT_EQ(tree.node(1).x, 10);
  EXPECT_EQ(tree.node(1).connections, 2u);
  ASSERT_TRUE(tree.setNode(NodeIn3D{1, 2, 3, 9, 0.5f}, 1));
  EXPECT_EQ(tree.node(1).connections, 9u);
  EXPECT_EQ(tree.node(1).radius, 0.5f);
  EXPECT_FALSE(tree.setNode(NodeIn3D{}, 3));
}

TEST(TreeAccess, SetCoordinatesKeepsCountAndRadius) {
  Tree tree = threeNodeBranch();
  ASSERT_TRUE(tree.setNode(1u, 5.0, 6.0, 7.0));
  const NodeIn3D n = tree.node(1);
  EXPECT_EQ(n.x, 5);
  EXPECT_EQ(n.y, 6);
  EXPECT_EQ(n.z, 7);
  EXPECT_EQ(n.connections, 2u);
  EXPECT_EQ(n.radius, 4);
  EXPECT_FALSE(tree.setNode(3u, 1.0, 1.0, 1.0));
}

// The double 0.1 is stored as the nearest float, so it reads back as 0.1f and not as 0.1.
TEST(TreeAccess, SetRadiusStoresNearestFloat) {
  Tree tree = threeNodeBranch();
  ASSERT_TRUE(tree.setRadius(2, 0.1));
  EXPECT_EQ(tree.node(2).radius, 0.1f);
  EXPECT_NE(static_cast<double>(tree.node(2).radius), 0.1);
  EXPECT_FALSE(tree.setRadius(3, 1));
  EXPECT_EQ(tree.node(1).radius, 4);
}

// Without repair the new nodes go to the end of the list, unmerged and with their counts kept, so
// the second branch gets index 2.
TEST(TreeAccess, AddBranchWithoutRepairKeepsGivenCounts) {
  Tree tree;
  ASSERT_TRUE(tree.addBranch({NodeIn3D{0, 0, 0, 7, 1}, NodeIn3D{0, 0, 0, 9, 2}}, false));
  ASSERT_EQ(tree.nodeCount(), 2u);
  EXPECT_EQ(countsOf(tree), (std::vector<std::uint32_t>{7, 9}));
  EXPECT_EQ(entriesOf(tree), (std::vector<Entries>{{0, 1}}));
  ASSERT_TRUE(tree.addBranch({NodeIn3D{5, 0, 0, 1, 0}}, false));
  EXPECT_EQ(entriesOf(tree), (std::vector<Entries>{{0, 1}, {2}}));
}

// The coincident tip and start merge into node 1 and the two branches join; the counts become 1,
// 2, 1.
TEST(TreeAccess, AddBranchOntoATipJoinsIt) {
  Tree tree;
  ASSERT_TRUE(tree.addBranch({NodeIn3D{0, 0, 0}, NodeIn3D{1, 0, 0}}, true));
  ASSERT_TRUE(tree.addBranch({NodeIn3D{1, 0, 0, 0, 5}, NodeIn3D{2, 0, 0}}, true));
  ASSERT_EQ(tree.nodeCount(), 3u);
  EXPECT_EQ(xsOf(tree), (std::vector<double>{0, 1, 2}));
  EXPECT_EQ(countsOf(tree), (std::vector<std::uint32_t>{1, 2, 1}));
  EXPECT_EQ(tree.node(1).radius, 0) << "the older node survives the merge";
  EXPECT_EQ(entriesOf(tree), (std::vector<Entries>{{0, 1, 2}}));
}

TEST(TreeAccess, AddEmptyBranch) {
  Tree tree;
  EXPECT_TRUE(tree.addBranch({}, false));
  EXPECT_EQ(entriesOf(tree), (std::vector<Entries>{{}}));
  // The repair drops the empty branch and with it every node.
  Tree repaired = makeTree({{0, 0, 0}}, {});
  EXPECT_FALSE(repaired.addBranch({}, true));
  EXPECT_EQ(repaired.count(), 0u);
  EXPECT_EQ(repaired.nodeCount(), 0u);
  // Without any node the repair refuses at once and changes nothing.
  Tree empty;
  EXPECT_FALSE(empty.addBranch({}, true));
  // The 1 is the empty branch that was appended before the repair refused.
  EXPECT_EQ(empty.count(), 1u);
}

// Construction from a structure, copying, and slicing back to a structure each copy the lists.
TEST(TreeAccess, TreesAndStructuresAreDeepCopies) {
  TreeStructure structure = makeTree({{0, 0, 0}, {1, 0, 0}}, {{0, 1}});
  Tree tree(structure);
  structure.branches[0].nodeIndices[0] = 1;
  structure.nodes[0].x = 5;
  EXPECT_EQ(tree.nodeIndex(0, 0), 0u);
  EXPECT_EQ(tree.node(0).x, 0);
  Tree copy = tree;
  TreeStructure lists = tree;
  tree.branches[0].nodeIndices.push_back(0);
  EXPECT_EQ(copy.count(0), 2u);
  EXPECT_EQ(lists.branches[0].nodeIndices.size(), 2u);
}

} // namespace
