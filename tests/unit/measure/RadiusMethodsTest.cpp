// The four ray-cast and erfc radius methods on small generated volumes.

#include "measure/ProfileSampler.h"
#include "measure/RadiiEstimation.h"
#include "measure/RadiusGeometry.h"
#include "measure/Sphear.h"
#include "tree/Tree.h"

#include <gtest/gtest.h>
#include <itkMultiThreaderBase.h>

#include <dlib/optimization.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using ByteImage = RadiiEstimation::ByteImage;
using FloatImage = RadiiEstimation::FloatImage;

constexpr unsigned kSide = 24;
constexpr double kAxis = 12.0; // the cylinder's axis is x = y = 12, through voxel centres
constexpr double kRadius = 5.0;

template <typename Image>
typename Image::Pointer volume(const std::function<double(double, double, double)>& value) {
  auto image = Image::New();
  image->SetRegions(typename Image::RegionType(typename Image::SizeType{{kSide, kSide, kSide}}));
  image->Allocate();
  for (long z = 0; z < kSide; ++z)
    for (long y = 0; y < kSide; ++y)
      for (long x = 0; x < kSide; ++x)
        image->SetPixel({{x, y, z}}, static_cast<typename Image::PixelType>(value(x, y, z)));
  return image;
}

double axisDistance(double x, double y) {
  return std::hypot(x - kAxis, y - kAxis);
}

// 255 on the voxels within kRadius of the axis, 0 elsewhere.
ByteImage::Pointer binaryCylinder() {
  return volume<ByteImage>(
      [](double x, double y, double) { return axisDistance(x, y) <= kRadius ? 255 : 0; });
}

// The same cylinder in grey levels, its edge blurred as by a Gaussian of 1 voxel.
FloatImage::Pointer greyCylinder() {
  return volume<FloatImage>([](double x, double y, double) {
    return std::lround(20.0 + 100.0 * std::erfc((axisDistance(x, y) - kRadius) / std::sqrt(2.0)));
  });
}

NodeIn3D node(double x, double y, double z, uint32_t connections) {
  NodeIn3D n;
  n.x = x;
  n.y = y;
  n.z = z;
  n.connections = connections;
  n.radius = 99; // never kept
  return n;
}

// One branch along the axis, z = 6 .. 18.
Tree axisTree() {
  Tree tree;
  BasicBranch branch;
  for (int z = 6; z <= 18; ++z) {
    tree.nodes.push_back(node(kAxis, kAxis, z, z == 6 || z == 18 ? 1 : 2));
    branch.nodeIndices.push_back(static_cast<uint32_t>(tree.nodes.size() - 1));
  }
  tree.branches.push_back(branch);
  return tree;
}

// Three branches on the axis that meet at a joint, z = 12: two end there from below and
// above, the third from a node beside it.
Tree jointTree() {
  Tree tree;
  for (int z = 8; z <= 16; ++z)
    tree.nodes.push_back(node(kAxis, kAxis, z, z == 8 || z == 16 ? 1 : z == 12 ? 3 : 2));
  tree.nodes.push_back(node(kAxis + 1, kAxis, 12, 2));
  tree.nodes.push_back(node(kAxis + 2, kAxis, 12, 1));
  tree.branches = {{{0, 1, 2, 3, 4}}, {{4, 5, 6, 7, 8}}, {{4, 9, 10}}};
  return tree;
}

void expectSameStructure(const TreeStructure& result, const Tree& input) {
  ASSERT_EQ(result.nodes.size(), input.nodes.size());
  for (size_t i = 0; i < input.nodes.size(); ++i) {
    EXPECT_EQ(result.nodes[i].x, input.nodes[i].x);
    EXPECT_EQ(result.nodes[i].y, input.nodes[i].y);
    EXPECT_EQ(result.nodes[i].z, input.nodes[i].z);
    EXPECT_EQ(result.nodes[i].connections, input.nodes[i].connections);
  }
  ASSERT_EQ(result.branches.size(), input.branches.size());
  for (size_t b = 0; b < input.branches.size(); ++b)
    EXPECT_EQ(result.branches[b].nodeIndices, input.branches[b].nodeIndices);
}

std::vector<float> radii(const TreeStructure& s) {
  std::vector<float> r;
  for (const NodeIn3D& n : s.nodes)
    r.push_back(n.radius);
  return r;
}

// Restores ITK's thread count after a test that changes it.
class ThreadCount {
public:
  ThreadCount() : saved(itk::MultiThreaderBase::GetGlobalDefaultNumberOfThreads()) {}
  ~ThreadCount() { itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(saved); }
  void set(unsigned n) {
    itk::MultiThreaderBase::SetGlobalMaximumNumberOfThreads(std::max(n, saved));
    itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(n);
  }

private:
  unsigned saved;
};

} // namespace

TEST(BinaryCrossSection, CylinderRadiusIsSlightlyAboveR) {
  const Tree tree = axisTree();
  const TreeStructure r =
      RadiiEstimation::RadiiFromBinaryCrossSection(&tree, binaryCylinder(), 1.0, 16, 0.5);
  expectSameStructure(r, tree);
  for (const NodeIn3D& n : r.nodes)
    EXPECT_NEAR(n.radius, 5.15, 0.05);
}

TEST(BinaryCrossSection, FanSizeDecidesThePoints) {
  const Tree tree = axisTree();
  // One ray along (1, 0, 0) ends at the outer face of the last set voxel, x = 17.5.
  for (const NodeIn3D& n :
       RadiiEstimation::RadiiFromBinaryCrossSection(&tree, binaryCylinder(), 1.0, 1, 0.5).nodes)
    EXPECT_FLOAT_EQ(n.radius, 5.5f);
  for (const NodeIn3D& n :
       RadiiEstimation::RadiiFromBinaryCrossSection(&tree, binaryCylinder(), 1.0, 1, 0.0).nodes)
    EXPECT_EQ(n.radius, 0.0f);
  const Tree joints = jointTree();
  for (const NodeIn3D& n :
       RadiiEstimation::RadiiFromBinaryCrossSection(&joints, binaryCylinder(), 1.0, 0, 0.5).nodes)
    EXPECT_EQ(n.radius, 0.0f);
}

TEST(BinaryCrossSection, JointTakesItsNeighboursRadii) {
  const Tree tree = jointTree();
  const TreeStructure r =
      RadiiEstimation::RadiiFromBinaryCrossSection(&tree, binaryCylinder(), 1.0, 16, 0.5);
  expectSameStructure(r, tree);
  const float expected = (r.nodes[3].radius + r.nodes[5].radius + r.nodes[9].radius) / 3.0f;
  EXPECT_FLOAT_EQ(r.nodes[4].radius, expected);
  EXPECT_GT(r.nodes[3].radius, 5.0f);
}

TEST(BinaryRays, NodeOutsideTheImageGetsZeroOthersAreMeasured) {
  Tree tree = axisTree();
  tree.nodes[2].x = -0.6; // voxel -1
  tree.nodes[12].z = 1e300;
  const TreeStructure cross =
      RadiiEstimation::RadiiFromBinaryCrossSection(&tree, binaryCylinder(), 1.0, 16, 0.5);
  const TreeStructure omni =
      RadiiEstimation::RadiiFromBinaryOmnidirectional(&tree, binaryCylinder(), 2, 0.5);
  for (const TreeStructure* r : {&cross, &omni}) {
    EXPECT_EQ(r->nodes[2].radius, 0.0f);
    EXPECT_EQ(r->nodes[12].radius, 0.0f);
    EXPECT_GT(r->nodes[7].radius, 4.5f);
  }
}

TEST(BinaryOmnidirectional, MeasuresEveryNodeJointsIncluded) {
  // A ball of radius 5 around (12, 12, 12): the rays end 4.8 to 5.5 from the centre, and
  // the three moments are about equal, so the radius is about sqrt(2/3) of that. On the
  // cylinder, the rays along the axis leave the two smaller moments to the cross-section.
  ByteImage::Pointer ball = volume<ByteImage>([](double x, double y, double z) {
    return std::hypot(axisDistance(x, y), z - kAxis) <= kRadius ? 255 : 0;
  });
  Tree tree = jointTree();
  const TreeStructure r = RadiiEstimation::RadiiFromBinaryOmnidirectional(&tree, ball, 2, 0.5);
  expectSameStructure(r, tree);
  EXPECT_GT(r.nodes[4].radius, 4.8 * std::sqrt(2.0 / 3.0));
  EXPECT_LT(r.nodes[4].radius, 5.5 * std::sqrt(2.0 / 3.0));
  for (const NodeIn3D& n :
       RadiiEstimation::RadiiFromBinaryOmnidirectional(&tree, binaryCylinder(), 2, 0.5).nodes)
    EXPECT_NEAR(n.radius, kRadius, 0.15);
}

TEST(ErfcFit, FindsTheEdgeOfModelData) {
  for (double c : {3.0, 6.5, 12.25}) {
    std::vector<double> profile(20);
    for (size_t L = 0; L < profile.size(); ++L)
      profile[L] = 20 + 100 * std::erfc(static_cast<double>(L) - c);
    EXPECT_NEAR(erfcMatchingSingle(profile), c, 1e-4) << c;
  }
}

TEST(ErfcFit, IsDlibsLevenbergMarquardtFromTheFixedStart) {
  // The fit as dlib sets it up for a residual, written out; every profile, even one
  // without an edge, must give the same final c.
  const std::vector<std::vector<double>> profiles = {
      {200, 200, 198, 180, 120, 60, 25, 20, 20, 21, 20, 20},
      std::vector<double>(20, 77.0),
      {10, 20, 30, 40, 50, 60, 70, 80, 90, 100},
      {5, 250, 3, 240, 7, 230, 1, 220},
  };
  const std::vector<double> edges = erfcMatching(profiles);
  ASSERT_EQ(edges.size(), profiles.size());
  for (size_t i = 0; i < profiles.size(); ++i) {
    std::vector<ErfcSample> data(profiles[i].size());
    for (size_t L = 0; L < data.size(); ++L) {
      data[L].first(0) = static_cast<double>(L);
      data[L].second = profiles[i][L];
    }
    ErfcParameters params;
    params = 1.0, 0.5, 1.0;
    const auto derivative = dlib::derivative(residualErfc, 1e-7);
    dlib::find_min_trust_region(
        dlib::objective_delta_stop_strategy(1e-7),
        dlib::least_squares_lm_model<ErfcParameters>(residualErfc, derivative, dlib::mat(data)),
        params, 1.0);
    EXPECT_EQ(edges[i], params(2)) << i;
    EXPECT_EQ(erfcMatchingSingle(profiles[i]), edges[i]) << i;
    EXPECT_NE(edges[i], -1.0) << i;
  }
}

TEST(ErfcFit, ModelAndResidual) {
  dlib::matrix<double, 1, 1> x;
  x(0) = 4.0;
  ErfcParameters p;
  p = 10.0, 3.0, 4.0;
  EXPECT_DOUBLE_EQ(modelErfc(x, p), 13.0); // a + b at the edge
  EXPECT_DOUBLE_EQ(residualErfc({x, 20.0}, p), -7.0);
  x(0) = 40.0;
  EXPECT_DOUBLE_EQ(modelErfc(x, p), 10.0);
}

TEST(ProfileSampling, SamplesAtEqualStepsAndKeepsTheBorderBeyondTheImage) {
  // Value = 2 x + 0.5 y: linear, so trilinear interpolation reproduces it exactly.
  FloatImage::Pointer ramp =
      volume<FloatImage>([](double x, double y, double) { return 2 * x + 0.5 * y; });
  const ProfileSampler sampler(ramp, 20, 10.0);
  std::vector<double> profile(20);
  sampler.sample(node(2, 4, 3, 1), {1, 0, 0}, profile.data());
  for (unsigned L = 0; L < 20; ++L)
    EXPECT_DOUBLE_EQ(profile[L], 2 * (2 + 0.5 * L) + 2) << L;
  // From x = 18 the profile reaches x = 23 at sample 10 and stays there.
  sampler.sample(node(18, 4, 3, 1), {1, 0, 0}, profile.data());
  for (unsigned L = 0; L < 20; ++L)
    EXPECT_DOUBLE_EQ(profile[L], 2 * std::min(23.0, 18 + 0.5 * L) + 2) << L;
  // From outside, every sample is clamped to the border.
  sampler.sample(node(-30, 4, 3, 1), {-1, 0, 0}, profile.data());
  for (unsigned L = 0; L < 20; ++L)
    EXPECT_DOUBLE_EQ(profile[L], 2.0) << L;
  EXPECT_DOUBLE_EQ(sampler.toPhysical(6.5), 3.25);
}

TEST(ErfcCrossSection, CylinderRadiusWithinAFewPercent) {
  const Tree tree = axisTree();
  const TreeStructure r = RadiiEstimation::RadiiFromCrossSectionErfcMatching(
      &tree, greyCylinder(), 1.0, 16, 20, 10.0, 0.5);
  expectSameStructure(r, tree);
  for (const NodeIn3D& n : r.nodes)
    EXPECT_NEAR(n.radius, kRadius, 0.03 * kRadius);
}

TEST(ErfcCrossSection, NodeOutsideTheImageIsMeasuredFromTheBorder) {
  // Far beyond x = 0 every profile is clamped onto the column x = 0, where the image is
  // 20 throughout: 16 equal constant profiles, 16 equal edges e, and radius |e| D / S.
  Tree tree;
  for (int z = 11; z <= 13; ++z)
    tree.nodes.push_back(node(-50, kAxis, z, z == 12 ? 2 : 1));
  tree.branches = {{{0, 1, 2}}};
  const TreeStructure r = RadiiEstimation::RadiiFromCrossSectionErfcMatching(
      &tree, greyCylinder(), 1.0, 16, 20, 10.0, 0.5);
  const double edge = erfcMatchingSingle(std::vector<double>(20, 20.0));
  ASSERT_GT(std::abs(edge), 0.01);
  for (const NodeIn3D& n : r.nodes)
    EXPECT_NEAR(n.radius, std::abs(edge) * 10.0 / 20.0, 1e-5);
}

TEST(ErfcCrossSection, NoDirectionsGiveZeroEverywhere) {
  const Tree tree = jointTree();
  for (const NodeIn3D& n : RadiiEstimation::RadiiFromCrossSectionErfcMatching(&tree, greyCylinder(),
                                                                              1.0, 0, 20, 10.0, 0.5)
                               .nodes)
    EXPECT_EQ(n.radius, 0.0f);
}

TEST(ErfcOmnidirectional, MeasuresEveryNode) {
  const Tree tree = jointTree();
  const TreeStructure r = RadiiEstimation::RadiiFromOmnidirectionalErfcMatching(
      &tree, greyCylinder(), 1, 20, 10.0, 0.5);
  expectSameStructure(r, tree);
  for (const NodeIn3D& n : r.nodes)
    EXPECT_GT(n.radius, 2.0f);
}

TEST(RadiusMethods, EmptyTreeGivesEmptyTree) {
  const Tree empty;
  EXPECT_TRUE(RadiiEstimation::RadiiFromBinaryCrossSection(&empty, binaryCylinder(), 1, 16, 0.5)
                  .nodes.empty());
  EXPECT_TRUE(RadiiEstimation::RadiiFromBinaryOmnidirectional(&empty, binaryCylinder(), 2, 0.5)
                  .nodes.empty());
  EXPECT_TRUE(
      RadiiEstimation::RadiiFromCrossSectionErfcMatching(&empty, greyCylinder(), 1, 16, 20, 10, 0.5)
          .nodes.empty());
  EXPECT_TRUE(
      RadiiEstimation::RadiiFromOmnidirectionalErfcMatching(&empty, greyCylinder(), 2, 20, 10, 0.5)
          .nodes.empty());
}

TEST(RadiusMethods, SameRadiiWhateverTheThreadCount) {
  // Off-axis nodes and a joint, so that the rays and fits differ from node to node.
  Tree tree = jointTree();
  for (size_t i = 0; i < tree.nodes.size(); ++i) {
    tree.nodes[i].x += 0.37 * std::sin(1.7 * i);
    tree.nodes[i].y += 0.41 * std::cos(2.3 * i);
  }
  ByteImage::Pointer binary = binaryCylinder();
  FloatImage::Pointer grey = greyCylinder();
  auto all = [&] {
    std::vector<std::vector<float>> r;
    r.push_back(radii(RadiiEstimation::RadiiFromBinaryCrossSection(&tree, binary, 1, 16, 0.5)));
    r.push_back(radii(RadiiEstimation::RadiiFromBinaryOmnidirectional(&tree, binary, 2, 0.5)));
    r.push_back(
        radii(RadiiEstimation::RadiiFromCrossSectionErfcMatching(&tree, grey, 1, 16, 20, 10, 0.5)));
    r.push_back(
        radii(RadiiEstimation::RadiiFromOmnidirectionalErfcMatching(&tree, grey, 1, 20, 10, 0.5)));
    return r;
  };
  ThreadCount threads;
  threads.set(1);
  const std::vector<std::vector<float>> one = all();
  threads.set(8);
  const std::vector<std::vector<float>> eight = all();
  for (size_t m = 0; m < one.size(); ++m) {
    ASSERT_EQ(one[m].size(), eight[m].size());
    EXPECT_EQ(std::memcmp(one[m].data(), eight[m].data(), one[m].size() * sizeof(float)), 0)
        << "method " << m;
  }
}
