// The smoothing kernel against the inverse of its circulant matrix, and the centreline
// and radius smoothing against a plain per-node form of the same steps.

#include "measure/Smoothing.h"

#include "tree/Tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Column 0 of (I + tau1 A + tau2 A^2)^-1 on a circle of n, from the eigenvalues of the
// circulant matrix: A has 2 - 2 cos(2 pi k / n), so the inverse has 1 / (1 + tau1 a +
// tau2 a^2), and its column is the inverse discrete cosine transform of those.
std::vector<double> inverseColumn(double tau1, double tau2, int n) {
  std::vector<double> column(n, 0.0);
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < n; ++k) {
      const double a = 2.0 - 2.0 * std::cos(2.0 * kPi * k / n);
      column[i] += std::cos(2.0 * kPi * k * i / n) / (1.0 + tau1 * a + tau2 * a * a);
    }
    column[i] /= n;
  }
  return column;
}

TEST(SmoothingKernel, KnownKernels) {
  struct Case {
    double tau1, tau2;
    std::vector<double> kernel; // to six decimals; only k_0 where the rest is not listed
    std::size_t taps;
  };
  const Case cases[] = {
      {2.0,
       1.0,
       {0.268385, 0.178923, 0.097528, 0.048401, 0.022746, 0.010314, 0.004561, 0.001979, 0.000847,
        0.000358, 0.000150},
       11},
      {1.0, 0.0, {0.447507}, 8},
      {0.0, 0.0, {1.0}, 1},
      {0.0, 1.0, {}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "Tau1 " << c.tau1 << " Tau2 " << c.tau2);
    const std::vector<double> kernel = computeInversePentadiagonalLine(c.tau1, c.tau2);
    ASSERT_EQ(kernel.size(), c.taps);
    for (std::size_t i = 0; i < c.kernel.size(); ++i)
      EXPECT_NEAR(kernel[i], c.kernel[i], 5e-7) << "tap " << i;
  }
  // Tau1 0, Tau2 1: the fifth entry of the inverse's row is negative and ends the kernel.
  const std::vector<double> column = inverseColumn(0.0, 1.0, 51);
  EXPECT_GT(column[3], 0.0);
  EXPECT_LT(column[4], 0.0);
}

TEST(SmoothingKernel, IsTheNormalisedRowOfTheInverseUpToTheCutOff) {
  std::mt19937 random(506);
  std::uniform_real_distribution<double> tau(0.0, 10.0);
  std::vector<std::pair<double, double>> taus = {{2.0, 1.0},   {1.0, 0.0},  {0.0, 1.0},
                                                 {10.0, 10.0}, {0.0, 10.0}, {10.0, 0.0}};
  for (int i = 0; i < 20; ++i)
    taus.push_back({tau(random), tau(random)});
  for (const auto& [tau1, tau2] : taus) {
    SCOPED_TRACE(testing::Message() << "Tau1 " << tau1 << " Tau2 " << tau2);
    const std::vector<double> column = inverseColumn(tau1, tau2, 51);
    std::size_t taps = 1;
    while (taps < 25 && column[taps] / column[0] >= 0.0005)
      ++taps;
    double norm = column[0];
    for (std::size_t i = 1; i < taps; ++i)
      norm += 2.0 * column[i];

    const std::vector<double> kernel = computeInversePentadiagonalLine(tau1, tau2);
    ASSERT_EQ(kernel.size(), taps);
    double sum = kernel[0];
    for (std::size_t i = 0; i < taps; ++i) {
      EXPECT_NEAR(kernel[i], column[i] / norm, 1e-12) << "tap " << i;
      if (i > 0)
        sum += 2.0 * kernel[i];
    }
    EXPECT_NEAR(sum, 1.0, 1e-14);
  }
}

TEST(SmoothingKernel, NeverLongerThan25Taps) {
  // The inverse decays slowly for large taus; the kernel stops at 25 taps.
  EXPECT_GT(inverseColumn(10.0, 10.0, 51)[25] / inverseColumn(10.0, 10.0, 51)[0], 0.0005);
  EXPECT_EQ(computeInversePentadiagonalLine(10.0, 10.0).size(), 25u);
}

TEST(SmoothingKernel, TausThatAreNotNumbersGiveNoFiniteKernel) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const auto& [tau1, tau2] :
       std::vector<std::pair<double, double>>{{nan, 1.0}, {2.0, nan}, {inf, 1.0}, {2.0, -inf}}) {
    const std::vector<double> kernel = computeInversePentadiagonalLine(tau1, tau2);
    bool finite = true;
    for (double k : kernel)
      finite = finite && std::isfinite(k);
    EXPECT_FALSE(finite) << tau1 << " " << tau2;
  }
}

// --- Smoothing ---

Tree treeOf(const std::vector<Coordinates3d>& points, const std::vector<float>& radii,
            const std::vector<std::vector<std::uint32_t>>& branches) {
  Tree tree;
  for (std::size_t i = 0; i < points.size(); ++i)
    tree.nodes.push_back(NodeIn3D{points[i].x, points[i].y, points[i].z,
                                  static_cast<std::uint32_t>(i % 4),
                                  radii.empty() ? 0.0f : radii[i]});
  for (const auto& entries : branches)
    tree.branches.push_back(BasicBranch{entries});
  return tree;
}

// The described steps with the branch continued beyond its ends in branch positions:
// position j < 0 lies before the first node, j >= L after the last. `pad(centre,
// opposite)` gives the value as far beyond centre as opposite lies before it.
template <typename Value, typename Read, typename Write, typename Pad>
void plainSmoothing(TreeStructure& tree, const std::vector<double>& k, unsigned int iterations,
                    Read read, Write write, Pad pad) {
  const int taps = static_cast<int>(k.size());
  const int padding = taps - 2;
  for (const BasicBranch& branch : tree.branches) {
    const int length = static_cast<int>(branch.nodeIndices.size());
    if (length < 3 || iterations == 0 || taps == 1)
      continue;
    for (unsigned int pass = 0; pass < iterations; ++pass) {
      std::map<int, Value> v;
      for (int j = 0; j < length; ++j)
        v[j] = read(tree.nodes[branch.nodeIndices[j]]);
      const int lastPosition = length - 1 + padding;
      int centre = length - 1;
      while (centre < lastPosition) {
        const int reach = std::min(2 * centre, lastPosition);
        for (int j = centre + 1; j <= reach; ++j)
          v[j] = pad(v.at(centre), v.at(2 * centre - j));
        centre = reach;
      }
      for (int j = -1; j >= -padding; --j)
        v[j] = pad(v.at(0), v.at(-j));
      for (int p = 1; p < length - 1; ++p) {
        Value s = k[0] * v.at(p);
        for (int i = 1; i < taps; ++i)
          s += k[i] * (v.at(p + i) + v.at(p - i));
        write(tree.nodes[branch.nodeIndices[p]], s);
      }
    }
  }
}

TreeStructure plainCentreline(const Tree& tree, double tau1, double tau2, unsigned int n) {
  TreeStructure result = tree;
  const std::vector<double> k = computeInversePentadiagonalLine(tau1, tau2);
  for (int axis = 0; axis < 3; ++axis) {
    auto coordinate = [axis](NodeIn3D& node) -> double& {
      return axis == 0 ? node.x : axis == 1 ? node.y : node.z;
    };
    // One coordinate after the other: each pass reads only its own axis.
    plainSmoothing<double>(
        result, k, n, [&](NodeIn3D node) { return coordinate(node); },
        [&](NodeIn3D& node, double value) { coordinate(node) = value; },
        [](double centre, double opposite) { return 2.0 * centre - opposite; });
  }
  return result;
}

TreeStructure plainRadii(const Tree& tree, double tau1, double tau2, unsigned int n) {
  TreeStructure result = tree;
  plainSmoothing<double>(
      result, computeInversePentadiagonalLine(tau1, tau2), n,
      [](const NodeIn3D& node) { return double(node.radius); },
      [](NodeIn3D& node, double value) { node.radius = static_cast<float>(value); },
      [](double, double opposite) { return opposite; });
  return result;
}

void expectSameTree(const TreeStructure& actual, const TreeStructure& expected) {
  ASSERT_EQ(actual.nodes.size(), expected.nodes.size());
  for (std::size_t i = 0; i < actual.nodes.size(); ++i) {
    EXPECT_EQ(actual.nodes[i].x, expected.nodes[i].x) << "node " << i;
    EXPECT_EQ(actual.nodes[i].y, expected.nodes[i].y) << "node " << i;
    EXPECT_EQ(actual.nodes[i].z, expected.nodes[i].z) << "node " << i;
    EXPECT_EQ(actual.nodes[i].radius, expected.nodes[i].radius) << "node " << i;
    EXPECT_EQ(actual.nodes[i].connections, expected.nodes[i].connections) << "node " << i;
  }
  ASSERT_EQ(actual.branches.size(), expected.branches.size());
  for (std::size_t b = 0; b < actual.branches.size(); ++b)
    EXPECT_EQ(actual.branches[b].nodeIndices, expected.branches[b].nodeIndices) << "branch " << b;
}

// Random nodes, and branches of 1 to 30 entries over random nodes, so that nodes are
// shared by branches at any position and may repeat within one.
Tree randomTree(std::mt19937& random, std::uint32_t nodeCount, int branchCount) {
  std::uniform_real_distribution<double> coordinate(-50.0, 50.0);
  std::uniform_real_distribution<float> radius(0.5f, 5.0f);
  std::uniform_int_distribution<int> length(1, 30);
  std::uniform_int_distribution<std::uint32_t> node(0, nodeCount - 1);
  std::vector<Coordinates3d> points;
  std::vector<float> radii;
  for (std::uint32_t i = 0; i < nodeCount; ++i) {
    points.push_back({coordinate(random), coordinate(random), coordinate(random)});
    radii.push_back(radius(random));
  }
  std::vector<std::vector<std::uint32_t>> branches;
  for (int b = 0; b < branchCount; ++b) {
    std::vector<std::uint32_t> entries;
    for (int e = length(random); e > 0; --e)
      entries.push_back(node(random));
    branches.push_back(entries);
  }
  return treeOf(points, radii, branches);
}

struct Settings {
  double tau1, tau2;
  unsigned int iterations;
};
const Settings kSettings[] = {{2.0, 1.0, 1},   {2.0, 1.0, 3},  {1.0, 0.0, 2}, {0.0, 1.0, 1},
                              {10.0, 10.0, 2}, {0.3, 0.05, 1}, {0.0, 0.0, 2}, {2.0, 1.0, 0}};

TEST(Smoothing, AgreesWithThePlainStepsOnRandomTrees) {
  std::mt19937 random(2022);
  for (int t = 0; t < 4; ++t) {
    const Tree tree = randomTree(random, 60, 25);
    for (const Settings& s : kSettings) {
      SCOPED_TRACE(testing::Message() << "tree " << t << " Tau1 " << s.tau1 << " Tau2 " << s.tau2
                                      << " Iterations " << s.iterations);
      expectSameTree(Smoothing::SmoothCenterline(&tree, s.tau1, s.tau2, s.iterations),
                     plainCentreline(tree, s.tau1, s.tau2, s.iterations));
      expectSameTree(Smoothing::SmoothRadii(&tree, s.tau1, s.tau2, s.iterations),
                     plainRadii(tree, s.tau1, s.tau2, s.iterations));
    }
  }
}

TEST(Smoothing, ChangesOnlyItsOwnField) {
  std::mt19937 random(7);
  const Tree tree = randomTree(random, 40, 10);
  const TreeStructure centreline = Smoothing::SmoothCenterline(&tree, 2.0, 1.0, 2);
  const TreeStructure radii = Smoothing::SmoothRadii(&tree, 2.0, 1.0, 2);
  bool moved = false, resized = false;
  for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
    EXPECT_EQ(centreline.nodes[i].radius, tree.nodes[i].radius);
    EXPECT_EQ(centreline.nodes[i].connections, tree.nodes[i].connections);
    EXPECT_EQ(radii.nodes[i].x, tree.nodes[i].x);
    EXPECT_EQ(radii.nodes[i].y, tree.nodes[i].y);
    EXPECT_EQ(radii.nodes[i].z, tree.nodes[i].z);
    EXPECT_EQ(radii.nodes[i].connections, tree.nodes[i].connections);
    moved = moved || centreline.nodes[i].x != tree.nodes[i].x;
    resized = resized || radii.nodes[i].radius != tree.nodes[i].radius;
  }
  EXPECT_TRUE(moved);
  EXPECT_TRUE(resized);
}

TEST(Smoothing, OneNodePushedOffAStraightBranchSpreadsAsTheKernel) {
  // 61 nodes along x, node 30 one unit up in y: far from the ends, one pass moves node
  // 30 + i to y = k_i and leaves x and z as they were.
  for (const auto& [tau1, tau2] :
       std::vector<std::pair<double, double>>{{2.0, 1.0}, {1.0, 0.0}, {0.0, 1.0}, {10.0, 10.0}}) {
    std::vector<Coordinates3d> points;
    std::vector<std::uint32_t> entries;
    for (std::uint32_t i = 0; i < 61; ++i) {
      points.push_back({0.5 * i, i == 30 ? 1.0 : 0.0, 2.0});
      entries.push_back(i);
    }
    const Tree tree = treeOf(points, {}, {entries});
    const std::vector<double> kernel = computeInversePentadiagonalLine(tau1, tau2);
    const TreeStructure result = Smoothing::SmoothCenterline(&tree, tau1, tau2, 1);
    for (int i = -30; i <= 30; ++i) {
      const NodeIn3D& node = result.nodes[30 + i];
      const std::size_t tap = static_cast<std::size_t>(std::abs(i));
      EXPECT_NEAR(node.y, tap < kernel.size() ? kernel[tap] : 0.0, 1e-15) << i;
      EXPECT_NEAR(node.x, 0.5 * (30 + i), 1e-13) << i;
      EXPECT_NEAR(node.z, 2.0, 1e-14) << i;
    }
  }
}

TEST(Smoothing, StraightEvenBranchesAndConstantRadiiStayAsTheyAre) {
  // Lengths below, at and above the padding, so that the ends are continued by one and
  // by repeated reflections.
  for (std::uint32_t length : {3u, 4u, 5u, 9u, 12u, 40u}) {
    std::vector<Coordinates3d> points;
    std::vector<std::uint32_t> entries;
    for (std::uint32_t i = 0; i < length; ++i) {
      points.push_back({1.0 + 0.7 * i, -2.0 + 0.3 * i, 5.0 - 1.1 * i});
      entries.push_back(i);
    }
    const Tree tree = treeOf(points, std::vector<float>(length, 2.5f), {entries});
    for (const Settings& s : kSettings) {
      SCOPED_TRACE(testing::Message() << "length " << length << " Tau1 " << s.tau1 << " Tau2 "
                                      << s.tau2 << " Iterations " << s.iterations);
      const TreeStructure centreline =
          Smoothing::SmoothCenterline(&tree, s.tau1, s.tau2, s.iterations);
      const TreeStructure radii = Smoothing::SmoothRadii(&tree, s.tau1, s.tau2, s.iterations);
      for (std::uint32_t i = 0; i < length; ++i) {
        EXPECT_NEAR(centreline.nodes[i].x, points[i].x, 1e-12);
        EXPECT_NEAR(centreline.nodes[i].y, points[i].y, 1e-12);
        EXPECT_NEAR(centreline.nodes[i].z, points[i].z, 1e-12);
        EXPECT_FLOAT_EQ(radii.nodes[i].radius, 2.5f);
      }
    }
  }
}

TEST(Smoothing, ThreeNodeBranchMovesOnlyItsMiddleNode) {
  // Tau1 0, Tau2 1 (K = 4): the middle node of 0, 1, 0 sees the point-reflected
  // continuation -1, 0, -1 [0, 1, 0] -1, 0, -1, which gives k_0 - 2 k_2, and the mirrored
  // one 0, 1, 0 [0, 1, 0] 0, 1, 0, which gives k_0 + 2 k_2.
  const std::vector<double> k = computeInversePentadiagonalLine(0.0, 1.0);
  ASSERT_EQ(k.size(), 4u);
  const Tree tree = treeOf({{0, 0, 3}, {1, 1, 3}, {2, 0, 3}}, {0.0f, 1.0f, 0.0f}, {{0, 1, 2}});
  const TreeStructure centreline = Smoothing::SmoothCenterline(&tree, 0.0, 1.0, 1);
  const TreeStructure radii = Smoothing::SmoothRadii(&tree, 0.0, 1.0, 1);
  EXPECT_NEAR(centreline.nodes[1].y, k[0] - 2 * k[2], 1e-15);
  EXPECT_NEAR(centreline.nodes[1].x, 1.0, 1e-15);
  EXPECT_FLOAT_EQ(radii.nodes[1].radius, static_cast<float>(k[0] + 2 * k[2]));
  for (std::uint32_t end : {0u, 2u}) {
    EXPECT_EQ(centreline.nodes[end].x, tree.nodes[end].x);
    EXPECT_EQ(centreline.nodes[end].y, tree.nodes[end].y);
    EXPECT_EQ(radii.nodes[end].radius, tree.nodes[end].radius);
  }
}

TEST(Smoothing, LeavesTreesItCannotChangeAsTheyAre) {
  // Branches of one and two nodes, an isolated node, Iterations 0 and the one-tap kernel.
  std::mt19937 random(11);
  const Tree zigzag = randomTree(random, 30, 8);
  const Tree shortBranches = treeOf({{0, 0, 0}, {1, 5, 2}, {3, 1, 1}, {4, 4, 4}},
                                    {1.0f, 2.0f, 3.0f, 4.0f}, {{0}, {1, 2}, {2, 3}, {3}});
  const struct {
    const Tree* tree;
    double tau1, tau2;
    unsigned int iterations;
  } cases[] = {{&shortBranches, 2.0, 1.0, 5}, {&zigzag, 2.0, 1.0, 0}, {&zigzag, 0.0, 0.0, 3}};
  for (const auto& c : cases) {
    expectSameTree(Smoothing::SmoothCenterline(c.tree, c.tau1, c.tau2, c.iterations), *c.tree);
    expectSameTree(Smoothing::SmoothRadii(c.tree, c.tau1, c.tau2, c.iterations), *c.tree);
  }
  const Tree empty;
  expectSameTree(Smoothing::SmoothCenterline(&empty, 2.0, 1.0, 1), empty);
}

TEST(Smoothing, BranchesSmoothOneAfterTheOtherThroughTheirSharedNodes) {
  // Node 2 is inner in both branches; node 4 ends branch 0 and is inner in branch 1.
  // The tree smooths as branch 0 alone followed by branch 1 alone on that result, and
  // the ends of each branch move only through the other one.
  const std::vector<Coordinates3d> points = {{0, 0, 0}, {1, 2, 0}, {2, 0, 1}, {3, 1, 0},
                                             {4, 3, 2}, {2, 2, 2}, {1, 4, 0}, {5, 0, 5}};
  const std::vector<float> radii = {1, 3, 2, 5, 1, 4, 2, 6};
  const Tree both = treeOf(points, radii, {{0, 1, 2, 3, 4}, {6, 2, 5, 4, 7}});
  const Tree first = treeOf(points, radii, {{0, 1, 2, 3, 4}});
  using Method = TreeStructure (*)(const Tree*, double, double, unsigned int);
  for (Method smooth : {Method(Smoothing::SmoothCenterline), Method(Smoothing::SmoothRadii)}) {
    Tree afterFirst = smooth(&first, 2.0, 1.0, 2);
    afterFirst.branches = {BasicBranch{{6, 2, 5, 4, 7}}};
    Tree expected = smooth(&afterFirst, 2.0, 1.0, 2);
    expected.branches = both.branches;
    const TreeStructure result = smooth(&both, 2.0, 1.0, 2);
    expectSameTree(result, expected);

    const auto moved = [&](std::uint32_t i) {
      return result.nodes[i].x != points[i].x || result.nodes[i].y != points[i].y ||
             result.nodes[i].z != points[i].z || result.nodes[i].radius != radii[i];
    };
    for (std::uint32_t i : {0u, 6u, 7u})
      EXPECT_FALSE(moved(i)) << i;
    for (std::uint32_t i : {1u, 2u, 3u, 4u, 5u})
      EXPECT_TRUE(moved(i)) << i;
  }
}

} // namespace
