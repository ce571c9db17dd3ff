// The join test's index of tree nodes against the plain scan of every node in index
// order.
#include "skeleton/VoxelNodeIndex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

using Voxel = VoxelNodeIndex::Voxel;

// The walk's join test as described: the first node in index order at squared distance
// below 0.2.
std::uint32_t firstNodeNearByScan(const TreeStructure& tree, const Voxel& voxel) {
  // Squared distance below 0.2 means about 0.447 along one axis. A NaN coordinate makes the
  // comparison false, and an infinite or 1e300 coordinate squares to infinity, so such nodes never
  // match.
  for (std::uint32_t n = 0; n < tree.nodes.size(); ++n) {
    const double dx = tree.nodes[n].x - double(voxel[0]);
    const double dy = tree.nodes[n].y - double(voxel[1]);
    const double dz = tree.nodes[n].z - double(voxel[2]);
    if (dx * dx + dy * dy + dz * dz < 0.2)
      return n;
  }
  return VoxelNodeIndex::kNone;
}

// Sets only coordinates; the node's other two fields are zero and no branches are made.
TreeStructure nodesAt(const std::vector<std::array<double, 3>>& places) {
  TreeStructure tree;
  for (const auto& p : places)
    tree.nodes.push_back(NodeIn3D{p[0], p[1], p[2], 0, 0});
  return tree;
}

TEST(VoxelNodeIndex, FindsNodesBelowTheSquaredDistanceOnly) {
  struct Case {
    std::array<double, 3> place;
    bool found;
  };
  // Measured from (5,5,5): 5.44 gives 0.1936 and is found, while 5.45 gives 0.2025 and is not.
  // (5.3,5.3,5.1) gives 0.19 and is found; with 5.2 for z it is 0.22 and is not.
  const Case cases[] = {
      {{5, 5, 5}, true},       {{5.44, 5, 5}, true},     {{5.45, 5, 5}, false},
      {{4.56, 5, 5}, true},    {{4.55, 5, 5}, false},    {{5.3, 5.3, 5}, true},
      {{5.3, 5.3, 5.1}, true}, {{5.3, 5.3, 5.2}, false}, {{5.5, 5, 5}, false},
      {{5, 4.5, 5}, false},    {{6, 5, 5}, false},
  };
  for (const Case& c : cases) {
    const TreeStructure tree = nodesAt({c.place});
    VoxelNodeIndex index({10, 10, 10});
    // The second argument is the first node to insert, here the whole tree.
    index.add(tree, 0);
    EXPECT_EQ(index.firstNodeNear(tree, {5, 5, 5}) == 0, c.found)
        << c.place[0] << " " << c.place[1] << " " << c.place[2];
    EXPECT_EQ(firstNodeNearByScan(tree, {5, 5, 5}) == 0, c.found);
  }
}

TEST(VoxelNodeIndex, GivesTheLowestIndexOfSeveralNodesNearAVoxel) {
  // Node 1 is too far; nodes 2 and 3 are near, and so is node 4, added later.
  TreeStructure tree = nodesAt({{0, 0, 0}, {3.5, 3, 3}, {3.2, 3, 3}, {3, 3, 3}});
  VoxelNodeIndex index({8, 8, 8});
  index.add(tree, 0);
  // Node 1 is 0.25 away in squared distance and node 2 only 0.04, so 2 is the lowest matching
  // index.
  EXPECT_EQ(index.firstNodeNear(tree, {3, 3, 3}), 2u);
  tree.nodes.push_back(NodeIn3D{2.9, 3, 3, 0, 0});
  // Adds only node 4. Being later, it must not displace node 2.
  index.add(tree, 4);
  EXPECT_EQ(index.firstNodeNear(tree, {3, 3, 3}), 2u);
  EXPECT_EQ(index.firstNodeNear(tree, {0, 0, 0}), 0u);
  EXPECT_EQ(index.firstNodeNear(tree, {7, 7, 7}), VoxelNodeIndex::kNone);
}

TEST(VoxelNodeIndex, AgreesWithThePlainScanOnRandomGrowingTrees) {
  std::mt19937 random(4104);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Coordinates from -1 to 12 pass both ends of the 12x9x11 grid. Offsets up to 0.6 fall on either
  // side of the 0.447 reach.
  std::uniform_int_distribution<int> voxel(-1, 12);
  std::uniform_int_distribution<int> kind(0, 19);
  std::uniform_real_distribution<double> near(-0.6, 0.6);
  const Voxel size = {12, 9, 11};
  for (int trial = 0; trial < 40; ++trial) {
    TreeStructure tree;
    VoxelNodeIndex index(size);
    for (int chunk = 0; chunk < 6; ++chunk) {
      const std::uint32_t first = static_cast<std::uint32_t>(tree.nodes.size());
      for (int n = 0; n < 60; ++n) {
        double p[3];
        for (double& c : p) {
          const int k = kind(random);
          // Mostly near voxel centres (within reach or not), some on them, some at
          // half-way points, outside, huge or not a number.
          c = k < 12    ? voxel(random) + near(random)
              : k < 15  ? double(voxel(random))
              : k < 17  ? voxel(random) + 0.5
              : k == 17 ? 1e300
              : k == 18 ? nan
                        : -inf;
        }
        tree.nodes.push_back(NodeIn3D{p[0], p[1], p[2], 0, 0});
      }
      // Only the new nodes are added, and the whole grid is rechecked after each chunk. ASSERT_EQ
      // stops the test at the first mismatch.
      index.add(tree, first);
      for (std::int64_t z = 0; z < size[2]; ++z)
        for (std::int64_t y = 0; y < size[1]; ++y)
          for (std::int64_t x = 0; x < size[0]; ++x)
            ASSERT_EQ(index.firstNodeNear(tree, {x, y, z}), firstNodeNearByScan(tree, {x, y, z}))
                << "trial " << trial << " chunk " << chunk << " at " << x << " " << y << " " << z;
    }
  }
}

} // namespace
