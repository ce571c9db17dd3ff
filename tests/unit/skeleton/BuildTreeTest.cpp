/*
 * Checks that skeletonToTree turns the set voxels of a binary skeleton into nodes, branches and
 * per-node link counts, and clears every voxel it traces from the image. The helpers build an
 * image from a set of voxel indices and flatten the resulting tree into positions, branch index
 * lists and connection counts, so that each test can compare the whole tree with one expected
 * value. The tests pin down the start voxel: scan order without a fiducial, otherwise the voxel
 * nearest the fiducial. They also pin the order in which branches are emitted, the placement of
 * nodes at index times spacing, and that voxels adjacent only in the buffer are not neighbours. A
 * seeded random test checks, against a flood fill, that thick objects become a spanning tree per
 * 26-connected component.
 */
#include "skeleton/BuildTree.h"

#include "fixtures/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

using Image = itk::Image<unsigned char, 3u>;
using Trace = BuildTree<unsigned char>;
using Voxel = std::array<long, 3>;
using VoxelSet = std::set<Voxel>;
using Branches = std::vector<std::vector<std::uint32_t>>;

// The buffer starts all zero and each listed voxel is set to 255, so every voxel must lie inside
// size; spacing defaults to one so that node positions equal voxel indices.
Image::Pointer skeleton(Size3 size, const VoxelSet& voxels, Spacing3 spacing = {1, 1, 1}) {
  Image::Pointer image =
      makeImage(size, std::vector<uint8_t>(size_t(size[0]) * size[1] * size[2], 0), spacing);
  for (const Voxel& v : voxels)
    image->SetPixel({{v[0], v[1], v[2]}}, 255);
  return image;
}

Branches branchesOf(const TreeStructure& tree) {
  Branches branches;
  for (const BasicBranch& branch : tree.branches)
    branches.push_back(branch.nodeIndices);
  return branches;
}

// Coordinates are truncated to long, which matches voxel indices only while the spacing is one.
std::vector<Voxel> positionsOf(const TreeStructure& tree) {
  std::vector<Voxel> positions;
  for (const NodeIn3D& node : tree.nodes)
    positions.push_back({long(node.x), long(node.y), long(node.z)});
  return positions;
}

std::vector<std::uint32_t> connectionsOf(const TreeStructure& tree) {
  std::vector<std::uint32_t> counts;
  for (const NodeIn3D& node : tree.nodes)
    counts.push_back(node.connections);
  return counts;
}

// Counts the voxels still non-zero after tracing, which shows what the trace cleared and what it
// left untouched.
size_t setVoxels(const Image* image) {
  const unsigned char* p = image->GetBufferPointer();
  const size_t count = image->GetBufferedRegion().GetNumberOfPixels();
  return count - size_t(std::count(p, p + count, 0));
}

// Both ends are included: lineAlongX(1, 5, y, z) gives the five voxels x = 1..5.
VoxelSet lineAlongX(long from, long to, long y, long z) {
  VoxelSet voxels;
  for (long x = from; x <= to; ++x)
    voxels.insert({x, y, z});
  return voxels;
}

// The fiducial is a by-value parameter, so the pointer handed over stays valid for the whole call.
Tree traceWith(Image* image, itk::Index<3u> fiducial) {
  return Trace::skeletonToTree(image, &fiducial);
}

} // namespace

// Entry 0 must be the zero offset, since the OR of its three components is zero only when all are
// zero. Entries 1..6 must move one step (faces), 7..18 two (edges) and 19..26 three (corners). The
// set rejects repeats, so the 26 entries are all distinct.
TEST(NeighborhoodScanSequence, TriesFacesThenEdgesThenCornersOnce) {
  EXPECT_EQ(neighborhoodScanSequence[0][0] | neighborhoodScanSequence[0][1] |
                neighborhoodScanSequence[0][2],
            0);
  std::set<Voxel> seen;
  for (int k = 1; k < 27; ++k) {
    const Voxel d = {neighborhoodScanSequence[k][0], neighborhoodScanSequence[k][1],
                     neighborhoodScanSequence[k][2]};
    const long moved = std::abs(d[0]) + std::abs(d[1]) + std::abs(d[2]);
    EXPECT_EQ(moved, k <= 6 ? 1 : k <= 18 ? 2 : 3) << "entry " << k;
    EXPECT_TRUE(seen.insert(d).second) << "entry " << k << " repeats an offset";
  }
}

// Without a fiducial the trace starts at the first voxel in scan order, here the low end x = 1.
// The result is one branch, with the ends counting one link and the inner nodes two, and every
// radius left at zero.
TEST(SkeletonTracing, LineAlongXFromItsLowEnd) {
  Image::Pointer image = skeleton({7, 3, 3}, lineAlongX(1, 5, 1, 1));
  Tree tree = Trace::skeletonToTree(image, nullptr);
  EXPECT_EQ(positionsOf(tree),
            (std::vector<Voxel>{{1, 1, 1}, {2, 1, 1}, {3, 1, 1}, {4, 1, 1}, {5, 1, 1}}));
  EXPECT_EQ(branchesOf(tree), (Branches{{0, 1, 2, 3, 4}}));
  EXPECT_EQ(connectionsOf(tree), (std::vector<std::uint32_t>{1, 2, 2, 2, 1}));
  for (const NodeIn3D& node : tree.nodes)
    EXPECT_EQ(node.radius, 0.0f);
  EXPECT_EQ(setVoxels(image), 0u) << "every traced voxel is cleared";
}

// Starting at x = 3, the walk first runs to +x and ends at 5. A second branch then starts again
// from node 0 and runs to -x, so node 0 counts two links.
TEST(SkeletonTracing, LineFromItsMiddleWithAFiducialPoint) {
  Image::Pointer image = skeleton({7, 3, 3}, lineAlongX(1, 5, 1, 1));
  Tree tree = traceWith(image, {{3, 1, 1}});
  EXPECT_EQ(positionsOf(tree),
            (std::vector<Voxel>{{3, 1, 1}, {4, 1, 1}, {5, 1, 1}, {2, 1, 1}, {1, 1, 1}}));
  EXPECT_EQ(branchesOf(tree), (Branches{{0, 1, 2}, {0, 3, 4}}));
  EXPECT_EQ(connectionsOf(tree), (std::vector<std::uint32_t>{2, 2, 1, 2, 1}));
}

// The first branch follows the line to x = 3 and then turns up the stem to (3, 4, 2). The rest of
// the line is emitted as a branch from node 3, (3, 3, 2), stepping diagonally to (4, 2, 2). That
// makes node 3 the junction with three links, while node 2 on the line keeps two.
TEST(SkeletonTracing, TTurnsIntoTheStemAndJoinsDiagonally) {
  VoxelSet voxels = lineAlongX(1, 5, 2, 2);
  voxels.insert({3, 3, 2});
  voxels.insert({3, 4, 2});
  Tree tree = Trace::skeletonToTree(skeleton({7, 6, 5}, voxels), nullptr);
  EXPECT_EQ(positionsOf(tree),
            (std::vector<Voxel>{
                {1, 2, 2}, {2, 2, 2}, {3, 2, 2}, {3, 3, 2}, {3, 4, 2}, {4, 2, 2}, {5, 2, 2}}));
  EXPECT_EQ(branchesOf(tree), (Branches{{0, 1, 2, 3, 4}, {3, 5, 6}}));
  EXPECT_EQ(connectionsOf(tree), (std::vector<std::uint32_t>{1, 2, 2, 3, 1, 2, 1}));
}

// A lone voxel still yields a branch, holding its single node with zero links.
TEST(SkeletonTracing, IsolatedVoxelIsOneBranchOfOneNode) {
  Tree tree = Trace::skeletonToTree(skeleton({3, 3, 3}, {{1, 1, 1}}), nullptr);
  EXPECT_EQ(positionsOf(tree), (std::vector<Voxel>{{1, 1, 1}}));
  EXPECT_EQ(connectionsOf(tree), (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(branchesOf(tree), (Branches{{0}}));
}

// The eight voxels around (2, 2, 1) are traced once around, from (1, 1, 1) to (2, 1, 1). The
// closing link between these two neighbours is not made, so both ends count one link.
TEST(SkeletonTracing, ClosedLoopOfEightOpensIntoOneBranch) {
  VoxelSet ring;
  for (long y = 1; y <= 3; ++y)
    for (long x = 1; x <= 3; ++x)
      if (x != 2 || y != 2)
        ring.insert({x, y, 1});
  Tree tree = Trace::skeletonToTree(skeleton({5, 5, 3}, ring), nullptr);
  ASSERT_EQ(tree.nodes.size(), 8u);
  EXPECT_EQ(branchesOf(tree), (Branches{{0, 1, 2, 3, 4, 5, 6, 7}}));
  EXPECT_EQ(connectionsOf(tree), (std::vector<std::uint32_t>{1, 2, 2, 2, 2, 2, 2, 1}));
  // The two ends are neighbouring voxels, left unlinked.
  EXPECT_EQ(positionsOf(tree).front(), (Voxel{1, 1, 1}));
  EXPECT_EQ(positionsOf(tree).back(), (Voxel{2, 1, 1}));
}

// The z index is the slowest in scan order, so without a fiducial the z = 1 component comes first
// even though its x is larger.
TEST(SkeletonTracing, ComponentsInScanOrderOrOnlyTheOneNearestTheFiducial) {
  const VoxelSet high = lineAlongX(1, 3, 1, 3);           // first voxel at z = 3
  const VoxelSet low = {{5, 1, 1}, {5, 2, 1}, {5, 3, 1}}; // first voxel at z = 1
  VoxelSet both = high;
  both.insert(low.begin(), low.end());

  Tree all = Trace::skeletonToTree(skeleton({8, 5, 5}, both), nullptr);
  EXPECT_EQ(positionsOf(all),
            (std::vector<Voxel>{{5, 1, 1}, {5, 2, 1}, {5, 3, 1}, {1, 1, 3}, {2, 1, 3}, {3, 1, 3}}));
  EXPECT_EQ(branchesOf(all), (Branches{{0, 1, 2}, {3, 4, 5}}));

  Image::Pointer image = skeleton({8, 5, 5}, both);
  // From (0, 1, 4) the voxel (1, 1, 3) is at squared distance 2, against 34 for (5, 1, 1). Only
  // that voxel's component is traced, and the other one keeps its three voxels.
  Tree nearest = traceWith(image, {{0, 1, 4}});
  EXPECT_EQ(positionsOf(nearest), (std::vector<Voxel>{{1, 1, 3}, {2, 1, 3}, {3, 1, 3}}));
  EXPECT_EQ(branchesOf(nearest), (Branches{{0, 1, 2}}));
  EXPECT_EQ(setVoxels(image), 3u) << "the other component stays in the image";
}

// (2, 2, 1) comes first in scan order because its z is lower. From (2, 0, 2) the squared distances
// are 5 and 1, so the later voxel wins. From the far point the dy and dz terms favour (2, 1, 2) by
// 1999990 in squared distance. For the INT32_MIN case the dy term favours (2, 1, 2) by 2^32 + 3
// and dz favours (2, 2, 1) by 3. For the INT64 extremes the test expects the scan-order first
// voxel, just as for a tie.
TEST(SkeletonTracing, FiducialPicksTheNearestVoxelFirstInScanOrderOnTies) {
  struct Case {
    const char* name;
    itk::Index<3u> fiducial;
    Voxel start;
  };
  // Two diagonal neighbours: whichever is the start comes first in the node list.
  const VoxelSet pair = {{2, 2, 1}, {2, 1, 2}};
  const Case cases[] = {
      {"tie at distance 1", {{2, 2, 2}}, {2, 2, 1}},
      {"strictly nearer to the later one", {{2, 0, 2}}, {2, 1, 2}},
      {"far outside the image", {{-1000000, 5, 1000000}}, {2, 1, 2}},
      {"unset coordinates", {{INT32_MIN, INT32_MIN, 0}}, {2, 1, 2}},
      {"beyond the 32-bit range", {{INT64_MAX, INT64_MAX, INT64_MIN}}, {2, 2, 1}},
  };
  for (const Case& c : cases) {
    Tree tree = traceWith(skeleton({5, 5, 5}, pair), c.fiducial);
    ASSERT_EQ(tree.nodes.size(), 2u) << c.name;
    EXPECT_EQ(positionsOf(tree).front(), c.start) << c.name;
  }
}

// The origin and a direction that swaps x and y are set, yet the nodes must be at index times
// spacing. For example (1, 1, 1) with spacing (0.5, 2, 3) gives (0.5, 2, 3), and (2, 1, 1) gives
// (1, 2, 3).
TEST(SkeletonTracing, NodesLieAtIndexTimesSpacingWhateverTheOrigin) {
  Image::Pointer image = skeleton({4, 3, 3}, {{1, 1, 1}, {2, 1, 1}}, {0.5, 2.0, 3.0});
  Image::PointType origin;
  origin[0] = 7.0;
  origin[1] = -3.0;
  origin[2] = 1.5;
  image->SetOrigin(origin);
  Image::DirectionType direction;
  direction.Fill(0.0);
  direction[0][1] = direction[1][0] = direction[2][2] = 1.0;
  image->SetDirection(direction);

  Tree tree = Trace::skeletonToTree(image, nullptr);
  ASSERT_EQ(tree.nodes.size(), 2u);
  EXPECT_EQ(tree.nodes[0].x, 0.5);
  EXPECT_EQ(tree.nodes[0].y, 2.0);
  EXPECT_EQ(tree.nodes[0].z, 3.0);
  EXPECT_EQ(tree.nodes[1].x, 1.0);
  EXPECT_EQ(tree.nodes[1].y, 2.0);
  EXPECT_EQ(tree.nodes[1].z, 3.0);
}

// The region starts at (10, 20, 30), and positions must be absolute indices, not offsets into the
// buffer. The fiducial (12, 21, 32) is nearer to (11, 21, 32), so that voxel is node 0.
TEST(SkeletonTracing, IndicesOfARegionThatDoesNotStartAtZero) {
  Image::Pointer image = Image::New();
  Image::RegionType region({{10, 20, 30}}, {{3, 3, 3}});
  image->SetRegions(region);
  image->Allocate(true);
  image->SetPixel({{10, 21, 32}}, 1);
  image->SetPixel({{11, 21, 32}}, 1);
  Tree tree = traceWith(image, {{12, 21, 32}});
  EXPECT_EQ(positionsOf(tree), (std::vector<Voxel>{{11, 21, 32}, {10, 21, 32}}));
}

// In each case the two voxels are consecutive or close in the linear buffer but not 26-neighbours
// in space. For example, in a 5-wide row, (4, 0, 0) and (0, 1, 0) sit at buffer offsets 4 and 5.
// Each voxel must become a separate branch of one node.
TEST(SkeletonTracing, VoxelsOnOppositeBordersAreNotNeighbours) {
  // Voxels that follow one another in the buffer across a row or slice end.
  struct Case {
    const char* name;
    Size3 size;
    VoxelSet voxels;
  };
  const Case cases[] = {
      {"end of a row", {5, 2, 1}, {{4, 0, 0}, {0, 1, 0}}},
      {"end of a row, diagonally", {5, 2, 2}, {{4, 0, 0}, {0, 1, 1}}},
      {"end of a slice", {2, 3, 2}, {{0, 2, 0}, {0, 0, 1}}},
      {"last and first voxel of two slices", {3, 3, 2}, {{2, 2, 0}, {0, 0, 1}}},
  };
  for (const Case& c : cases) {
    Tree tree = Trace::skeletonToTree(skeleton(c.size, c.voxels), nullptr);
    EXPECT_EQ(branchesOf(tree), (Branches{{0}, {1}})) << c.name;
    EXPECT_EQ(connectionsOf(tree), (std::vector<std::uint32_t>{0, 0})) << c.name;
  }
}

TEST(SkeletonTracing, SkeletonFillingTheImageStaysInside) {
  // Every voxel of a 3x3x3 image: the trace visits each exactly once.
  VoxelSet all;
  for (long z = 0; z < 3; ++z)
    for (long y = 0; y < 3; ++y)
      for (long x = 0; x < 3; ++x)
        all.insert({x, y, z});
  Tree tree = Trace::skeletonToTree(skeleton({3, 3, 3}, all), nullptr);
  const std::vector<Voxel> positions = positionsOf(tree);
  // Equal sets together with equal sizes mean that no voxel appears twice and none is missed.
  EXPECT_EQ(VoxelSet(positions.begin(), positions.end()), all);
  EXPECT_EQ(positions.size(), all.size());
}

TEST(SkeletonTracing, EmptyImageGivesAnEmptyTree) {
  // With nothing set, the fiducial has no voxel to be nearest to, and both cases must give no
  // nodes and no branches.
  for (bool withFiducial : {false, true}) {
    itk::Index<3u> fiducial = {{1, 1, 1}};
    Tree tree = Trace::skeletonToTree(skeleton({3, 4, 2}, {}), withFiducial ? &fiducial : nullptr);
    EXPECT_TRUE(tree.nodes.empty()) << withFiducial;
    EXPECT_TRUE(tree.branches.empty()) << withFiducial;
  }
}

// A straight line of one million voxels must come out as one branch. Its two ends count one link
// each, and the last node is at x = 999999.
TEST(SkeletonTracing, PathOfAMillionVoxelsNeedsNoCallDepth) {
  constexpr unsigned length = 1000000;
  Image::Pointer image = makeImage({length, 1, 1}, std::vector<uint8_t>(length, 255));
  Tree tree = Trace::skeletonToTree(image, nullptr);
  ASSERT_EQ(tree.nodes.size(), size_t(length));
  ASSERT_EQ(tree.branches.size(), 1u);
  EXPECT_EQ(tree.branches[0].nodeIndices.size(), size_t(length));
  EXPECT_EQ(tree.nodes.front().connections, 1u);
  EXPECT_EQ(tree.nodes.back().connections, 1u);
  EXPECT_EQ(tree.nodes.back().x, double(length - 1));
}

// Ten rounds at density 0.3 and ten at 0.7 give objects many voxels thick. The fixed seed makes
// the rounds reproducible.
TEST(SkeletonTracing, ThickObjectsBecomeSpanningTreesOfTheirVoxels) {
  std::mt19937 random(4102);
  for (int round = 0; round < 20; ++round) {
    const Size3 size = {6, 5, 4};
    VoxelSet voxels;
    std::bernoulli_distribution set(round < 10 ? 0.3 : 0.7);
    for (long z = 0; z < 4; ++z)
      for (long y = 0; y < 5; ++y)
        for (long x = 0; x < 6; ++x)
          if (set(random))
            voxels.insert({x, y, z});

    // The 26-connected components, by flood fill.
    std::map<Voxel, int> component;
    int components = 0;
    // Each voxel not yet labelled starts a new component. A depth-first fill over all 26 offsets
    // labels everything reachable from it, and the offset (0, 0, 0) is skipped because p is
    // already labelled.
    for (const Voxel& v : voxels) {
      if (component.count(v))
        continue;
      std::vector<Voxel> open = {v};
      component[v] = components;
      while (!open.empty()) {
        const Voxel p = open.back();
        open.pop_back();
        for (long dz = -1; dz <= 1; ++dz)
          for (long dy = -1; dy <= 1; ++dy)
            for (long dx = -1; dx <= 1; ++dx) {
              const Voxel q = {p[0] + dx, p[1] + dy, p[2] + dz};
              if (voxels.count(q) && !component.count(q)) {
                component[q] = components;
                open.push_back(q);
              }
            }
      }
      ++components;
    }

    Image::Pointer image = skeleton(size, voxels);
    Tree tree = Trace::skeletonToTree(image, nullptr);
    const std::vector<Voxel> positions = positionsOf(tree);
    // Every set voxel must become exactly one node, and the image must be left empty.
    ASSERT_EQ(positions.size(), voxels.size()) << "round " << round;
    EXPECT_EQ(VoxelSet(positions.begin(), positions.end()), voxels) << "round " << round;
    EXPECT_EQ(setVoxels(image), 0u);

    // Links are the consecutive entries of the branches: 26-neighbours, one fewer than
    // the nodes in every component, and each node counts the links it has. Each node is
    // reached once, so it follows another entry once, except the start of each
    // component, which is never reached.
    std::vector<std::uint32_t> degree(positions.size(), 0);
    // reached[i] counts how often node i appears after another entry of some branch.
    std::vector<int> reached(positions.size(), 0);
    size_t links = 0;
    for (const BasicBranch& branch : tree.branches) {
      ASSERT_FALSE(branch.nodeIndices.empty());
      for (size_t i = 1; i < branch.nodeIndices.size(); ++i) {
        const std::uint32_t from = branch.nodeIndices[i - 1], to = branch.nodeIndices[i];
        const Voxel a = positions[from], b = positions[to];
        EXPECT_TRUE(std::abs(a[0] - b[0]) <= 1 && std::abs(a[1] - b[1]) <= 1 &&
                    std::abs(a[2] - b[2]) <= 1 && a != b);
        ++degree[from];
        ++degree[to];
        ++reached[to];
        ++links;
      }
    }
    // A spanning tree over n voxels has n - 1 links, so over all components there are voxels minus
    // components links in total.
    EXPECT_EQ(links, voxels.size() - size_t(components)) << "round " << round;
    EXPECT_EQ(connectionsOf(tree), degree) << "round " << round;
    EXPECT_EQ(std::count(reached.begin(), reached.end(), 0), components) << "round " << round;
    EXPECT_EQ(std::count(reached.begin(), reached.end(), 1), long(positions.size()) - components)
        << "round " << round;
  }
}
