// Tip extension along tubes of the image: the step rule, the goal function against a
// literal eigen-decomposition, the walk against its literal step-by-step form on random
// images and trees, and where walks stop.
#include "skeleton/TreeExtend.h"
#include "LiteralTreeExtend.h"
#include "TubeSegments.h"
#include "tree/Tree.h"

#include "itkHessianRecursiveGaussianImageFilter.h"

#include <dlib/matrix.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using DoubleImage = TreeExtend::DoubleImage;
using Size3 = std::array<unsigned, 3>;
using Spacing3 = std::array<double, 3>;
using Point3 = std::array<double, 3>;

// The voxels are copied in buffer order, so the vector must hold at least size[0] * size[1] *
// size[2] values.
DoubleImage::Pointer imageOf(Size3 size, const std::vector<std::uint8_t>& voxels,
                             Spacing3 spacing = {1, 1, 1}) {
  auto image = DoubleImage::New();
  DoubleImage::RegionType region;
  region.SetSize({{size[0], size[1], size[2]}});
  image->SetRegions(region);
  image->SetSpacing(spacing.data());
  image->Allocate();
  std::copy(voxels.begin(), voxels.end(), image->GetBufferPointer());
  return image;
}

DoubleImage::Pointer tubeImage(Size3 size, const std::vector<TubeSegment>& tubes,
                               Spacing3 spacing = {1, 1, 1}) {
  return imageOf(size, segmentVolume(size, tubes), spacing);
}

// A repaired tree of one branch per polyline, given in voxel indices and placed at
// index times spacing, as a tree read from a file is.
Tree treeOf(const std::vector<std::vector<Point3>>& polylines, Spacing3 spacing = {1, 1, 1},
            float radius = 0) {
  Tree tree;
  for (const std::vector<Point3>& line : polylines) {
    std::vector<NodeIn3D> nodes;
    for (const Point3& p : line)
      nodes.push_back(NodeIn3D{p[0] * spacing[0], p[1] * spacing[1], p[2] * spacing[2], 0, radius});
    tree.addBranch(nodes, false);
  }
  // The repair joins branches where their end nodes meet, as the shared ends built in the random
  // test require.
  tree.correctConnectivity(Tree::connectivityTolerance);
  return tree;
}

// The nodes are evenly spaced with both ends included. For example, segment({12, 12, 10}, {19, 12,
// 10}, 8) gives x = 12..19. One node gives just from, and zero nodes give an empty line.
std::vector<Point3> segment(Point3 from, Point3 to, int nodes) {
  std::vector<Point3> line;
  for (int k = 0; k < nodes; ++k) {
    const double t = nodes > 1 ? double(k) / (nodes - 1) : 0.0;
    line.push_back({from[0] + t * (to[0] - from[0]), from[1] + t * (to[1] - from[1]),
                    from[2] + t * (to[2] - from[2])});
  }
  return line;
}

struct Settings {
  double minCriterion = 0.5;
  int maxNodes = 100;
  double sigma = 0.5;
  bool normalize = true;
  double alpha1 = 0.5;
  double alpha2 = 2.0;
};

Tree extended(const Tree& tree, DoubleImage::Pointer image, const Settings& s = {}) {
  TreeExtend extend(&tree, image, s.minCriterion, s.maxNodes, s.sigma, s.normalize, s.alpha1,
                    s.alpha2);
  return extend.getResult();
}

// Bitwise comparison tells 0.0 from -0.0 and any two NaN payloads apart, so the trees must match
// exactly.
bool sameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Empty when the trees are equal to the bit, else where they first differ.
std::string difference(const TreeStructure& a, const TreeStructure& b) {
  if (a.nodes.size() != b.nodes.size())
    return "node count " + std::to_string(a.nodes.size()) + " vs " + std::to_string(b.nodes.size());
  for (std::size_t i = 0; i < a.nodes.size(); ++i)
    if (!sameBits(a.nodes[i].x, b.nodes[i].x) || !sameBits(a.nodes[i].y, b.nodes[i].y) ||
        !sameBits(a.nodes[i].z, b.nodes[i].z) || a.nodes[i].connections != b.nodes[i].connections ||
        a.nodes[i].radius != b.nodes[i].radius)
      return "node " + std::to_string(i);
  if (a.branches.size() != b.branches.size())
    return "branch count";
  for (std::size_t i = 0; i < a.branches.size(); ++i)
    if (a.branches[i].nodeIndices != b.branches[i].nodeIndices)
      return "branch " + std::to_string(i);
  return "";
}

// Each share is truncated toward zero after scaling by 1.8. For example, (1, 0.75, 0) has length
// 1.25, giving 1.44 and 1.08, hence (1, 1, 0). (1, -0.7, 0.1) gives -1.03 for y, which stays -1,
// and 0.15 for z, which drops to 0.
TEST(TreeExtend, StepTruncatesEachShareOfTheDirection) {
  struct Case {
    Point3 direction;
    std::array<std::int32_t, 3> step;
  };
  const Case cases[] = {
      {{1, 0.5, 0}, {1, 0, 0}},     {{1, 1, 0}, {1, 1, 0}},     {{1, 1, 1}, {1, 1, 1}},
      {{-2, 1, 0}, {-1, 0, 0}},     {{0, 0, -3}, {0, 0, -1}},   {{-1, -1, 1}, {-1, -1, 1}},
      {{1, -0.7, 0.1}, {1, -1, 0}}, {{0.2, 1, 0.6}, {0, 1, 0}}, {{1, 0.75, 0}, {1, 1, 0}},
  };
  for (const Case& c : cases) {
    const double length =
        std::sqrt(c.direction[0] * c.direction[0] + c.direction[1] * c.direction[1] +
                  c.direction[2] * c.direction[2]);
    EXPECT_EQ(TreeExtend::stepAlong(c.direction.data(), length), c.step)
        << c.direction[0] << " " << c.direction[1] << " " << c.direction[2];
  }
}

// The literal walk builds the same order, so both walks break ties on the same candidate.
TEST(TreeExtend, CandidateOffsetsRunDxThenDyThenDzOverZeroMinusPlus) {
  const std::int32_t values[3] = {0, -1, 1};
  int j = 0;
  for (std::int32_t dx : values)
    for (std::int32_t dy : values)
      for (std::int32_t dz : values) {
        EXPECT_EQ(TreeExtend::dxa[j][0], dx) << j;
        EXPECT_EQ(TreeExtend::dxa[j][1], dy) << j;
        EXPECT_EQ(TreeExtend::dxa[j][2], dz) << j;
        ++j;
      }
}

// c is -max(e0, e1). For a positive e2 the weight is alpha2, otherwise alpha1. With e2 = 0 the
// exponential is 1, so the third case returns c = 3. With c <= 0 the result is 0.
TEST(TreeExtend, VesselnessWeighsTheThirdEigenvalueBySign) {
  const Tree tree;
  TreeExtend extend(&tree, tubeImage({4, 4, 4}, {}), 0.5, 10, 0.5, true, 0.5, 2.0);
  struct Case {
    double e0, e1, e2, expected;
  };
  const Case cases[] = {
      {-2, -1, 0.5, std::exp(-0.5 * 0.25 * 0.25)}, // alpha2: 0.5 / (1 * 2)
      {-2, -1, -0.5, std::exp(-0.5)},              // alpha1: -0.5 / (1 * 0.5)
      {-4, -3, 0, 3},
      {-1, 0, 1, 0}, // c = 0
      {1, 2, 3, 0},
  };
  for (const Case& c : cases) {
    itk::FixedArray<double, 3> eigenvalues;
    eigenvalues[0] = c.e0;
    eigenvalues[1] = c.e1;
    eigenvalues[2] = c.e2;
    EXPECT_NEAR(extend.vesselness(eigenvalues), c.expected, 1e-12) << c.e0 << " " << c.e1;
  }
}

// The expected goal is the product of three factors. The first is |cos| between the step and the
// eigenvector of the largest Hessian eigenvalue. The second is the cosine between step and
// direction. The third is the atan of the vesselness. Direction and step are random in [-1.5, 1.5]
// at every voxel, and the tolerance is relative.
TEST(TreeExtend, GoalMatchesALiteralEigenDecompositionOfTheHessian) {
  // Two crossing tubes give voxels of every kind: on an axis, at the wall, outside.
  DoubleImage::Pointer image = tubeImage(
      {14, 12, 10}, {{{1, 2, 3}, {12, 9, 7}, 1.5}, {{6, 10, 1}, {7, 1, 8}, 2.0}}, {1, 0.8, 1.3});
  const Tree tree;
  const double alpha1 = 0.5, alpha2 = 2.0;
  TreeExtend extend(&tree, image, 0.5, 10, 0.8, true, alpha1, alpha2);
  extend.computeTensorImage();
  auto hessian = itk::HessianRecursiveGaussianImageFilter<DoubleImage>::New();
  hessian->SetInput(image);
  hessian->SetSigma(0.8);
  hessian->SetNormalizeAcrossScale(true);
  hessian->Update();

  std::mt19937 random(17);
  std::uniform_real_distribution<double> component(-1.5, 1.5);
  int positive = 0;
  for (itk::IndexValueType z = 0; z < 10; ++z)
    for (itk::IndexValueType y = 0; y < 12; ++y)
      for (itk::IndexValueType x = 0; x < 14; ++x) {
        const itk::Index<3> voxel = {{x, y, z}};
        const auto& t = hessian->GetOutput()->GetPixel(voxel);
        dlib::matrix<double, 3, 3> m;
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 3; ++c)
            m(r, c) = t(r, c);
        dlib::eigenvalue_decomposition<dlib::matrix<double, 3, 3>> eig(m);
        const dlib::matrix<double, 3, 1> values = eig.get_real_eigenvalues();
        int order[3] = {0, 1, 2};
        // Eigenvalues are sorted ascending, so e2 is the largest and axis is its eigenvector.
        std::sort(order, order + 3, [&](int a, int b) { return values(a) < values(b); });
        const double e0 = values(order[0]), e1 = values(order[1]), e2 = values(order[2]);
        const dlib::matrix<double, 3, 1> axis = dlib::colm(eig.get_pseudo_v(), order[2]);

        const double p[3] = {component(random), component(random), component(random)};
        const double s[3] = {component(random), component(random), component(random)};
        const double c = -std::max(e0, e1);
        const double alpha = e2 <= 0 ? alpha1 : alpha2;
        const double line =
            c <= 0 ? 0.0 : std::atan(c * std::exp(-0.5 * std::pow(e2 / (c * alpha), 2)));
        const double as = axis(0) * s[0] + axis(1) * s[1] + axis(2) * s[2];
        const double sp = s[0] * p[0] + s[1] * p[1] + s[2] * p[2];
        const double ns = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
        const double np = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        const double expected = std::abs(as) / (dlib::length(axis) * ns) * sp / (np * ns) * line;
        const double goal = extend.computeGoalFunction(voxel, p, s);
        ASSERT_NEAR(goal, expected, 1e-9 * (1 + std::abs(expected))) << x << " " << y << " " << z;
        positive += goal > 0.1;
      }
  EXPECT_GT(positive, 50); // the tubes were seen
  const double zero[3] = {0, 0, 0}, one[3] = {1, 0, 0};
  // A zero direction or a zero step must give exactly 0, where the formula would divide by zero.
  EXPECT_EQ(extend.computeGoalFunction({{3, 4, 4}}, zero, one), 0.0);
  EXPECT_EQ(extend.computeGoalFunction({{3, 4, 4}}, one, zero), 0.0);
}

// Each trial draws a random image size, spacing and three tubes. The tree is built from cut pieces
// of the tube axes, occasional stray branches, a joint and an end lying on a node. Settings are
// random as well. The fast and the literal extension must then agree to the bit, both for the
// whole tree and for a single walk.
TEST(TreeExtend, AgreesWithTheLiteralStepsOnRandomImagesAndTrees) {
  std::mt19937 random(4104);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto within = [&](double from, double to) { return from + (to - from) * unit(random); };
  int grown = 0;
  for (int trial = 0; trial < 30; ++trial) {
    const Size3 size = {unsigned(8 + random() % 14), unsigned(8 + random() % 14),
                        unsigned(6 + random() % 10)};
    const Spacing3 spacing = {within(0.5, 1.5), within(0.5, 1.5), within(0.5, 2.0)};
    const auto place = [&] {
      return Point3{within(-1, size[0]), within(-1, size[1]), within(-1, size[2])};
    };
    std::vector<TubeSegment> tubes;
    std::vector<std::vector<Point3>> lines;
    for (int t = 0; t < 3; ++t) {
      const Point3 a = place(), b = place();
      tubes.push_back({{a[0], a[1], a[2]}, {b[0], b[1], b[2]}, within(0.8, 2.5)});
      // A cut piece of the tube's axis, and now and then a branch anywhere.
      const double from = within(0.2, 0.5), to = within(0.5, 0.8);
      const Point3 p = {a[0] + from * (b[0] - a[0]), a[1] + from * (b[1] - a[1]),
                        a[2] + from * (b[2] - a[2])};
      const Point3 q = {a[0] + to * (b[0] - a[0]), a[1] + to * (b[1] - a[1]),
                        a[2] + to * (b[2] - a[2])};
      lines.push_back(segment(p, q, 2 + int(random() % 5)));
      // About one time in three, a stray branch of one to four nodes is added, so single-node
      // branches also occur.
      if (random() % 3 == 0)
        lines.push_back(segment(place(), place(), 1 + int(random() % 4)));
    }
    // Branches that meet at a joint, and one whose end lies on another branch's node.
    lines.push_back({lines[0].back(), place()});
    // The two branches added from lines[0].back() make that node a joint, and the next one ends on
    // lines[1].front().
    lines.push_back({lines[0].back(), place()});
    lines.push_back({place(), lines[1].front()});
    const Tree tree = treeOf(lines, spacing, float(within(0, 3)));
    DoubleImage::Pointer image = tubeImage(size, tubes, spacing);

    Settings s;
    s.minCriterion = within(0.0, 1.0);
    // maxNodes ranges over -2..37, so walks that return at once are covered too.
    s.maxNodes = int(random() % 40) - 2;
    s.sigma = within(0.4, 1.6);
    s.normalize = random() % 2 == 0;
    s.alpha1 = within(0.2, 1.0);
    s.alpha2 = within(1.0, 3.0);
    TreeExtend extend(&tree, image, s.minCriterion, s.maxNodes, s.sigma, s.normalize, s.alpha1,
                      s.alpha2);
    extend.computeTensorImage();
    // The literal form takes its goals from the same extend, whose tensor image has just been
    // computed.
    const LiteralTreeExtend literal{extend,
                                    {size[0], size[1], size[2]},
                                    {spacing[0], spacing[1], spacing[2]},
                                    s.minCriterion,
                                    s.maxNodes};
    const Tree fast = extend.traverseTree();
    const Tree slow = literal.traverseTree(tree);
    ASSERT_EQ(difference(fast, slow), "") << "trial " << trial;
    grown += fast.nodeCount() > tree.nodeCount();

    // One walk from the start of the first branch, with and without the join test.
    const NodeIn3D tip = literal.toVoxels(tree.node(0, 0));
    const NodeIn3D previous = literal.toVoxels(tree.node(0, 1));
    // extendTip compares its nodes with the join tree in voxel units, so the tree is converted
    // first.
    Tree inVoxels = tree;
    for (NodeIn3D& n : inVoxels.nodes)
      n = literal.toVoxels(n);
    const Tree* joins[] = {nullptr, &inVoxels};
    for (const Tree* join : joins) {
      std::vector<NodeIn3D> walkFast = extend.extendTip(tip, previous, join);
      std::vector<NodeIn3D> walkSlow = literal.extendTip(tip, previous, join);
      // Only the nodes are filled in, which is all that the comparison of walks needs.
      TreeStructure wa, wb;
      wa.nodes = walkFast;
      wb.nodes = walkSlow;
      ASSERT_EQ(difference(wa, wb), "") << "trial " << trial;
    }
  }
  EXPECT_GT(grown, 10); // most trials did grow something
}

double distance(Point3 a, Point3 b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

// The node is divided by the spacing, so the distance is in voxels.
double distance(const NodeIn3D& n, Point3 p, Spacing3 spacing = {1, 1, 1}) {
  const double dx = n.x / spacing[0] - p[0], dy = n.y / spacing[1] - p[1],
               dz = n.z / spacing[2] - p[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Distance in voxels from a node to the line through a and b.
double distanceToLine(const NodeIn3D& n, Point3 a, Point3 b, Spacing3 spacing) {
  // t is the projection of the node onto the line, and q is the part of the node perpendicular to
  // it; a must differ from b.
  const double p[3] = {n.x / spacing[0] - a[0], n.y / spacing[1] - a[1], n.z / spacing[2] - a[2]};
  const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  const double t = (p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) / dd;
  const double q[3] = {p[0] - t * d[0], p[1] - t * d[1], p[2] - t * d[2]};
  return std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
}

// Each tree keeps only the middle fifth of the tube's axis, t from 0.4 to 0.6, as five nodes of
// radius 1.5. The default settings must grow it back toward both tube ends.
TEST(TreeExtend, ACutTreeGrowsBackToNearTheTubeEnds) {
  struct Case {
    const char* name;
    Point3 from, to;
    Spacing3 spacing;
  };
  const Case cases[] = {
      {"along x", {8, 16, 16}, {23, 16, 16}, {1, 1, 1}},
      {"diagonal in a plane", {9, 10, 16}, {22, 21, 16}, {1, 1, 1}},
      {"diagonal in space", {9, 10, 11}, {22, 21, 20}, {1, 1, 1}},
      {"along y, anisotropic voxels", {16, 8, 10}, {14, 23, 12}, {0.5, 1.0, 2.0}},
  };
  for (const Case& c : cases) {
    DoubleImage::Pointer image = tubeImage(
        {32, 32, 32}, {{{c.from[0], c.from[1], c.from[2]}, {c.to[0], c.to[1], c.to[2]}, 1.5}},
        c.spacing);
    const auto at = [&](double t) {
      return Point3{c.from[0] + t * (c.to[0] - c.from[0]), c.from[1] + t * (c.to[1] - c.from[1]),
                    c.from[2] + t * (c.to[2] - c.from[2])};
    };
    const Tree tree = treeOf({segment(at(0.4), at(0.6), 5)}, c.spacing, 1.5f);
    const Tree result = extended(tree, image);

    ASSERT_EQ(result.count(), 1u) << c.name; // both extensions joined the branch
    // Each end lies beyond its tube end by no more than about two radii, where the
    // tube's brightness fades out.
    NodeIn3D first = result.node(0, 0);
    NodeIn3D last = result.node(0, result.count(0) - 1);
    // first is swapped with last when needed, so that first is the end nearer to from.
    if (distance(first, c.from, c.spacing) > distance(first, c.to, c.spacing))
      std::swap(first, last);
    EXPECT_LT(distance(first, c.from, c.spacing), 3.5) << c.name;
    EXPECT_LT(distance(last, c.to, c.spacing), 3.5) << c.name;
    EXPECT_GT(result.nodeCount(), 12u) << c.name;
    for (unsigned n = 0; n < result.nodeCount(); ++n) {
      const NodeIn3D node = result.node(n);
      const bool between = distance(node, c.from, c.spacing) < distance(c.to, c.from) &&
                           distance(node, c.to, c.spacing) < distance(c.to, c.from);
      // Nodes between the tube ends must stay within one voxel of the axis, and nodes beyond the
      // ends within two.
      EXPECT_LT(distanceToLine(node, c.from, c.to, c.spacing), between ? 1.0 : 2.0)
          << c.name << " node " << n;
      // The input's nodes keep their radii and come first; new nodes have radius 0.
      EXPECT_EQ(node.radius, n < 5 ? 1.5f : 0.0f) << c.name << " node " << n;
    }
  }
}

TEST(TreeExtend, AWalkEndsAtTheImageBorder) {
  // The tube runs through the whole image; a walk stops where a candidate of the next
  // step would lie outside, one voxel before the last.
  DoubleImage::Pointer image = tubeImage({32, 24, 20}, {{{-9, 12, 10}, {40, 12, 10}, 1.5}});
  const Tree tree = treeOf({segment({12, 12, 10}, {19, 12, 10}, 8)});
  const Tree result = extended(tree, image);
  ASSERT_EQ(result.count(), 1u);
  double low = 1e9, high = -1e9;
  for (const NodeIn3D& n : result.nodes) {
    low = std::min(low, n.x);
    high = std::max(high, n.x);
    EXPECT_EQ(n.y, 12.0);
    EXPECT_EQ(n.z, 10.0);
  }
  // From x = 30 the base is 31, and one candidate at x = 32 lies outside, so 30 is the last node;
  // from x = 1 a candidate at -1 stops the walk. The 8 input nodes, 11 new nodes toward low x and
  // 11 toward high x make 30. So each walk's copy of its tip adds no node.
  EXPECT_EQ(low, 1.0);
  EXPECT_EQ(high, 30.0);
  EXPECT_EQ(result.nodeCount(), 30u);
}

TEST(TreeExtend, AWalkEndsOnReachingATreeNode) {
  // A walk along the tube from x = 12 meets a branch that crosses the tube at x = 20
  // (plus an offset): it ends with its first node at squared distance below 0.2 of one
  // of the branch's nodes, and the repair merges the two only where they coincide.
  DoubleImage::Pointer image = tubeImage({32, 32, 24}, {{{4, 16, 12}, {27, 16, 12}, 1.5}});
  struct Case {
    double offset;
    bool stops;
  };
  // Walk nodes sit at whole indices, so the node at (20, 16, 12) is offset squared away from the
  // branch node. Offsets 0, 0.3 and 0.4 give 0, 0.09 and 0.16, all below 0.2, so the walk stops.
  // 0.5 gives 0.25, and the walk goes on.
  for (const Case& c : {Case{0.0, true}, Case{0.4, true}, Case{0.3, true}, Case{0.5, false}}) {
    const double x = 20 + c.offset;
    const Tree tree =
        treeOf({segment({6, 16, 12}, {12, 16, 12}, 7), segment({x, 10, 12}, {x, 22, 12}, 13)});
    const Tree result = extended(tree, image);
    // Nodes past the crossing: the walk went on.
    bool beyond = false;
    unsigned atCrossing = 0;
    for (const NodeIn3D& n : result.nodes) {
      beyond |= n.x > 21.5;
      atCrossing += n.x == 20 && n.y == 16 && n.z == 12;
    }
    EXPECT_EQ(beyond, !c.stops) << c.offset;
    if (c.offset == 0.0) {
      EXPECT_EQ(atCrossing, 1u);
      // One node at the crossing, a joint of the crossing branch's halves and the walk.
      for (const NodeIn3D& n : result.nodes) {
        if (n.x == 20 && n.y == 16) {
          EXPECT_EQ(n.connections, 3u);
        }
      }
    } else if (c.stops) {
      // The walk's last node stays apart from the branch node it came near: a tip.
      ASSERT_EQ(atCrossing, 1u) << c.offset;
      for (const NodeIn3D& n : result.nodes) {
        if (n.x == 20 && n.y == 16) {
          EXPECT_EQ(n.connections, 1u) << c.offset;
        }
      }
    }
  }
}

TEST(TreeExtend, MaxNodesBoundsEveryWalk) {
  DoubleImage::Pointer image = tubeImage({32, 32, 32}, {{{4, 16, 16}, {27, 16, 16}, 1.5}});
  const Tree tree = treeOf({segment({12, 16, 16}, {18, 16, 16}, 7)});
  // The tube reaches beyond both ends by more than five voxels, so each free end gains exactly
  // maxNodes nodes. For example, maxNodes 5 gives 7 + 10 = 17 nodes, and any value of 0 or below
  // leaves the tree unchanged.
  for (int maxNodes : {-3, 0, 1, 2, 5}) {
    Settings s;
    s.maxNodes = maxNodes;
    const Tree result = extended(tree, image, s);
    EXPECT_EQ(result.nodeCount(), tree.nodeCount() + 2u * unsigned(std::max(maxNodes, 0)))
        << maxNodes;
    if (maxNodes <= 0) {
      EXPECT_EQ(difference(result, tree), "");
    }
  }
}

TEST(TreeExtend, TreesWithoutFreeEndsAndSingleNodeBranchesStayAsTheyWere) {
  DoubleImage::Pointer image =
      tubeImage({24, 24, 24}, {{{4, 12, 12}, {20, 12, 12}, 1.5}, {{12, 4, 12}, {12, 20, 12}, 1.5}});
  // In the loop the first and last nodes share one position; the single node has no second node to
  // give a direction.
  const std::vector<std::vector<std::vector<Point3>>> trees = {
      // A closed loop along both tubes: its only end node counts 2.
      {{{10, 12, 12}, {12, 12, 12}, {14, 12, 12}, {12, 14, 12}, {10, 12, 12}}},
      // A single node on a tube's axis.
      {{{12, 12, 12}}},
  };
  for (const auto& lines : trees) {
    const Tree tree = treeOf(lines);
    EXPECT_EQ(difference(extended(tree, image), tree), "") << lines[0].size();
  }
}

// The walk from the last node is added first, so its first new node is node 2. That is x = 17
// beyond b when ascending, and x = 14 beyond a when descending. The last node added comes from the
// walk at the first node.
TEST(TreeExtend, ATwoNodeBranchGrowsAtItsLastNodeFirst) {
  DoubleImage::Pointer image = tubeImage({32, 32, 32}, {{{4, 16, 16}, {27, 16, 16}, 1.5}});
  for (const bool ascending : {true, false}) {
    const Point3 a = {15, 16, 16}, b = {16, 16, 16};
    const Tree tree = treeOf({ascending ? std::vector<Point3>{a, b} : std::vector<Point3>{b, a}});
    const Tree result = extended(tree, image);
    ASSERT_GT(result.nodeCount(), 4u);
    // Node 2 is the first new node: beyond the branch's last node.
    EXPECT_EQ(result.node(2).x, ascending ? 17.0 : 14.0);
    const NodeIn3D lastAdded = result.node(result.nodeCount() - 1);
    EXPECT_LT(ascending ? lastAdded.x : -lastAdded.x, ascending ? 15.0 : -16.0);
  }
}

} // namespace
