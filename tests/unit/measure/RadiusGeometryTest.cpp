/*
 * Tests the geometry behind the radius measurements. Gaussian derivative weights feed a tangent
 * estimate along a branch, and the tangent spans a fan of orthogonal directions. Rays are walked
 * to the border of a region of equal voxel values, ray lengths become points, and point clouds are
 * reduced to a pair of moments that give a radius. Helpers in the anonymous namespaces build
 * filled images, single-branch trees and nodes. The ray walk is also checked against a slow
 * reference that sorts every boundary crossing of the ray.
 */
#include "measure/RadiusGeometry.h"

#include "measure/Sphear.h"

#include <gtest/gtest.h>
#include <itkSymmetricEigenAnalysis.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using ByteImage = itk::Image<unsigned char, 3u>;

// Every voxel gets the same value; with no spacing given, the image keeps ITK's default spacing of
// 1 on each axis, so voxel coordinates and physical coordinates coincide.
ByteImage::Pointer filledImage(unsigned nx, unsigned ny, unsigned nz, unsigned char value,
                               const double spacing[3] = nullptr) {
  auto image = ByteImage::New();
  image->SetRegions(ByteImage::RegionType(ByteImage::SizeType{{nx, ny, nz}}));
  if (spacing != nullptr)
    image->SetSpacing(spacing);
  image->Allocate();
  image->FillBuffer(value);
  return image;
}

// Packs the start point and the direction into the arrays findBorderIntersection takes and returns
// its distance unchanged.
double walk(ByteImage::Pointer image, double px, double py, double pz, double dx, double dy,
            double dz) {
  const double p[3] = {px, py, pz}, d[3] = {dx, dy, dz};
  return findBorderIntersection(image, p, d);
}

// A branch through the given nodes, connections as a path has them.
TreeStructure path(const std::vector<Vector3>& points) {
  TreeStructure s;
  BasicBranch b;
  for (size_t i = 0; i < points.size(); ++i) {
    NodeIn3D n;
    n.x = points[i].x;
    n.y = points[i].y;
    n.z = points[i].z;
    // End nodes get one connection and inner nodes two; a single-point path is an end on both
    // counts and gets 1.
    n.connections = (i == 0 || i + 1 == points.size()) ? 1 : 2;
    s.nodes.push_back(n);
    b.nodeIndices.push_back(static_cast<uint32_t>(i));
  }
  s.branches.push_back(b);
  return s;
}

// The default tolerance of 1e-15 demands results that are exact up to rounding.
void expectVector(const Vector3& v, double x, double y, double z, double tolerance = 1e-15) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

} // namespace

TEST(GaussDerivative, WeightsOfListedSigmas) {
  // The peak of the unit normal density; for x = 1.5 and sigma 0.5 the exponent is -(1.5^2) / (2 *
  // 0.25) = -4.5.
  EXPECT_DOUBLE_EQ(gaussianFunction(0, 1), 1 / std::sqrt(2 * M_PI));
  EXPECT_DOUBLE_EQ(gaussianFunction(1.5, 0.5), std::exp(-4.5) / (0.5 * std::sqrt(2 * M_PI)));
  // For sigma 1 there are three weights; sigma 0.3 gives one and sigma 10 gives 26.
  const std::vector<double> one = gaussDerivative(1.0);
  ASSERT_EQ(one.size(), 3u);
  EXPECT_NEAR(one[0], 0.156972, 5e-7);
  EXPECT_NEAR(one[1], 0.187980, 5e-7);
  EXPECT_NEAR(one[2], 0.049559, 5e-7);
  const std::vector<double> narrow = gaussDerivative(0.3);
  ASSERT_EQ(narrow.size(), 1u);
  EXPECT_NEAR(narrow[0], 1.324667, 5e-7);
  EXPECT_EQ(gaussDerivative(10.0).size(), 26u);
  // Negative and NaN sigmas give no weights at all rather than failing.
  EXPECT_EQ(gaussDerivative(-0.1).size(), 0u);
  EXPECT_EQ(gaussDerivative(-5.0).size(), 0u);
  EXPECT_EQ(gaussDerivative(std::nan("")).size(), 0u);
}

// The end positions, with neighbours on one side only, must still give +x.
TEST(FindParallelDirection, StraightBranchPointsFromStartToEndAtEveryPosition) {
  const TreeStructure s = path({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
  const std::vector<double> weights = gaussDerivative(1.0);
  for (uint32_t k = 0; k < 5; ++k)
    expectVector(findParallelDirection(&s, 0, k, weights), 1, 0, 0);
}

TEST(FindParallelDirection, UnevenSidesAddTheLongerSidesTerms) {
  // Position 1 of four nodes with weights (1, 0.5): forward (0, 1) + 0.5 (0, 3), backward
  // (-1, 0); the tangent is (1, 2.5, 0) normalised.
  const TreeStructure s = path({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 3, 0}});
  const double n = std::sqrt(1 + 2.5 * 2.5);
  // The weights are given directly rather than taken from gaussDerivative, so the expected tangent
  // can be worked by hand: (0, 2.5) forward minus (-1, 0) backward is (1, 2.5), whose length is
  // sqrt(7.25).
  expectVector(findParallelDirection(&s, 0, 1, {1.0, 0.5}), 1 / n, 2.5 / n, 0);
}

// Each of the three cases leaves a zero sum: no neighbours, neighbours at the same point, or no
// weights. In each case the result falls back to +z.
TEST(FindParallelDirection, WithoutNeighboursWeightsOrLengthItIsZAxis) {
  const std::vector<double> weights = gaussDerivative(1.0);
  const TreeStructure single = path({{3, 4, 5}});
  expectVector(findParallelDirection(&single, 0, 0, weights), 0, 0, 1);
  const TreeStructure coincident = path({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
  expectVector(findParallelDirection(&coincident, 0, 1, weights), 0, 0, 1);
  const TreeStructure line = path({{0, 0, 0}, {1, 0, 0}});
  expectVector(findParallelDirection(&line, 0, 0, {}), 0, 0, 1);
}

TEST(FindOrthogonalDirections, ListedTangents) {
  const struct {
    Vector3 tangent;
    Vector3 expected[4];
  } cases[] = {
      {{0, 0, 1}, {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}}},
      {{1, 0, 0}, {{0, 1, 0}, {0, 0, 1}, {0, -1, 0}, {0, 0, -1}}},
      {{0, 1, 0}, {{1, 0, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 0, 1}}},
  };
  for (const auto& c : cases) {
    std::vector<Vector3> fan(4);
    // The fan's size sets how many directions are made; each case checks the start direction W and
    // the quarter turns after it, with W x U equal to the tangent: x x y = z, y x z = x and x x
    // (-z) = y.
    findOrthogonalDirections(c.tangent, &fan);
    for (int i = 0; i < 4; ++i)
      expectVector(fan[i], c.expected[i].x, c.expected[i].y, c.expected[i].z, 1e-15);
  }
}

TEST(FindOrthogonalDirections, UnitDirectionsNormalToTheTangentAtEqualAngles) {
  // A fixed seed keeps the random tangents, and so any failure, reproducible.
  std::mt19937 random(7);
  std::normal_distribution<double> normal;
  for (int trial = 0; trial < 50; ++trial) {
    Vector3 d = {normal(random), normal(random), normal(random)};
    const double n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    d = {d.x / n, d.y / n, d.z / n};
    std::vector<Vector3> fan(7);
    findOrthogonalDirections(d, &fan);
    for (size_t i = 0; i < fan.size(); ++i) {
      const Vector3& a = fan[i];
      // The modulo pairs the last direction with the first, so the check also covers the step that
      // closes the full turn.
      const Vector3& b = fan[(i + 1) % fan.size()];
      EXPECT_NEAR(a.x * a.x + a.y * a.y + a.z * a.z, 1, 1e-12);
      EXPECT_NEAR(a.x * d.x + a.y * d.y + a.z * d.z, 0, 1e-12);
      EXPECT_NEAR(a.x * b.x + a.y * b.y + a.z * b.z, std::cos(2 * M_PI / 7), 1e-12);
      // The angle grows from the first direction W toward U, a right-handed turn about
      // the tangent (W x U = tangent).
      const Vector3 cross = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
      EXPECT_GT(cross.x * d.x + cross.y * d.y + cross.z * d.z, 0);
    }
  }
  // An empty fan must stay empty.
  std::vector<Vector3> none;
  findOrthogonalDirections({0, 0, 1}, &none);
  EXPECT_TRUE(none.empty());
}

TEST(FindBorderIntersection, AllSetCubeEndsAtTheOuterFaces) {
  ByteImage::Pointer cube = filledImage(10, 10, 10, 255);
  // From voxel centre 5, the outer face of voxel 9 is at 9.5, which is 4.5 ahead; the outer face
  // of voxel 0 is at -0.5, which is 5.5 behind.
  EXPECT_DOUBLE_EQ(walk(cube, 5, 5, 5, 1, 0, 0), 4.5);
  EXPECT_DOUBLE_EQ(walk(cube, 5, 5, 5, -1, 0, 0), 5.5);
  EXPECT_DOUBLE_EQ(walk(cube, 5, 5, 5, 0, 0, 1), 4.5);
  EXPECT_DOUBLE_EQ(walk(cube, 5, 5, 5, 0, -1, 0), 5.5);
  // Components below 1e-8 never cross their axis, of either sign.
  EXPECT_DOUBLE_EQ(walk(cube, 5, 5, 5, 9e-9, -9e-9, 1), 4.5);
  // Negative zeros must count as zero components too.
  EXPECT_DOUBLE_EQ(walk(cube, 5, 5, 5, -0.0, 1, -0.0), 4.5);
  // Spacing counts: voxel k spans [(k - 0.5) s, (k + 0.5) s).
  const double spacing[3] = {0.5, 2.0, 1.0};
  ByteImage::Pointer scaled = filledImage(10, 10, 10, 255, spacing);
  // With x spacing 0.5, voxel 9 ends at 9.5 * 0.5 = 4.75, so 4.75 - 2.5 = 2.25. With y spacing 2,
  // voxel 0 begins at -1, which is 11 below y = 10.
  EXPECT_DOUBLE_EQ(walk(scaled, 2.5, 10, 5, 1, 0, 0), 2.25);
  EXPECT_DOUBLE_EQ(walk(scaled, 2.5, 10, 5, 0, -1, 0), 11.0);
}

TEST(FindBorderIntersection, StartOutsideTheImageIsNegative) {
  ByteImage::Pointer cube = filledImage(4, 4, 4, 255);
  // In voxels: -0.6 rounds to voxel -1 and 3.5 to voxel 4 of 4, and the values of magnitude 1e300
  // lie far outside.
  const double outside[][3] = {{-0.6, 1, 1}, {1, 3.5, 1}, {1, 1, 1e300}, {-1e300, 1, 1}};
  for (const auto& p : outside)
    EXPECT_LT(walk(cube, p[0], p[1], p[2], 0, 0, 1), 0);
  // x = -0.5 falls in voxel floor(-0.5 + 0.5) = 0 and y = 3.49 in voxel floor(3.99) = 3, both
  // inside.
  EXPECT_GE(walk(cube, -0.5, 3.49, 1, 0, 0, 1), 0); // the lower face belongs to voxel 0
}

TEST(FindBorderIntersection, EqualDistancesCrossTheLaterAxisFirst) {
  // From (5.5, 5.5, 5.25) in voxel coordinates the ray reaches an x and a y boundary at
  // distance 1 exactly. Going up both axes, the voxel entered there is already the
  // diagonal one, so the two side voxels are never read; going down both, the side
  // voxels are the ones read, and the diagonal one is passed by.
  const double dz = std::sqrt(0.5);
  // zeros lists the voxels cleared to 0; stopsAtOne tells whether the ray must end at distance 1,
  // or instead run through to the top face.
  struct Case {
    double dx, dy;
    std::vector<std::array<int, 3>> zeros;
    bool stopsAtOne;
  };
  const Case cases[] = {
      {0.5, 0.5, {{6, 6, 5}}, true},    {0.5, 0.5, {{5, 6, 5}, {6, 5, 5}}, false},
      {-0.5, -0.5, {{4, 5, 5}}, true},  {-0.5, -0.5, {{5, 4, 5}}, true},
      {-0.5, -0.5, {{4, 4, 5}}, false},
  };
  for (const Case& c : cases) {
    ByteImage::Pointer image = filledImage(10, 10, 10, 255);
    for (const auto& z : c.zeros)
      image->SetPixel({{z[0], z[1], z[2]}}, 0);
    // The direction (0.5, 0.5, sqrt(0.5)) has unit length. At t = 1 the z coordinate is about
    // 5.46, still in voxel 5, so only x and y change voxel there.
    const double t = walk(image, 5, 5, 4.75, c.dx, c.dy, dz);
    // Otherwise the ray ends at the top face, z = 9.5, at distance 4.75 / sqrt(0.5), about 6.72.
    // Both x and y reach their faces only at t = 9.
    if (c.stopsAtOne)
      EXPECT_EQ(t, 1.0) << c.dx;
    else
      EXPECT_DOUBLE_EQ(t, 4.75 / dz) << c.dx; // on to the top face
  }
}

namespace {

// The distance by the plain rule: every boundary the ray crosses, in order of distance;
// the first stretch between two of them whose voxel (read at the stretch's middle) lies
// outside or holds another value than the start ends the ray at its beginning.
double crossingsReference(const ByteImage* image, const double p[3], const double d[3]) {
  const auto size = image->GetLargestPossibleRegion().GetSize();
  const auto spacing = image->GetSpacing();
  auto voxelAt = [&](double t, long* index) {
    for (unsigned a = 0; a < 3; ++a) {
      // Voxel k spans [(k - 0.5) s, (k + 0.5) s), so the index is floor(coordinate / s + 0.5).
      index[a] = static_cast<long>(std::floor((p[a] + t * d[a]) / spacing[a] + 0.5));
      if (index[a] < 0 || index[a] >= static_cast<long>(size[a]))
        return false;
    }
    return true;
  };
  std::vector<double> crossings;
  for (unsigned a = 0; a < 3; ++a) {
    // A zero component never crosses a boundary on its axis.
    if (d[a] == 0)
      continue;
    // Boundary k lies at (k - 0.5) s, so the ray meets it at t = ((k - 0.5) s - p) / d, which is
    // (k - l) s / d.
    const double l = p[a] / spacing[a] + 0.5;
    // Running k from -1 to size + 1 adds boundaries beyond the image, so the stretch where the ray
    // leaves the image is also tested.
    for (long k = -1; k <= static_cast<long>(size[a]) + 1; ++k) {
      const double t = (k - l) * spacing[a] / d[a];
      // Only crossings ahead of the start count; the walk is one-directional.
      if (t > 0)
        crossings.push_back(t);
    }
  }
  // Sorting merges the three axes' crossings into the order the ray meets them.
  std::sort(crossings.begin(), crossings.end());
  long start[3] = {0, 0, 0};
  // The start voxel's value is the reference; the test only draws start points inside the image.
  voxelAt(0, start);
  const unsigned char value = image->GetPixel({{start[0], start[1], start[2]}});
  for (size_t i = 0; i + 1 < crossings.size(); ++i) {
    long index[3];
    if (!voxelAt((crossings[i] + crossings[i + 1]) / 2, index) ||
        image->GetPixel({{index[0], index[1], index[2]}}) != value)
      return crossings[i];
  }
  return crossings.back();
}

} // namespace

TEST(FindBorderIntersection, AgreesWithTheOrderedCrossingsOfTheRay) {
  // A ball of 255 and a slab of 90 in a background of 0, on an anisotropic grid; rays
  // from random points in random directions.
  const double spacing[3] = {1.0, 0.8, 1.3};
  // 13 x 12 x 14 voxels with unequal spacing, so physical and voxel coordinates differ on every
  // axis.
  ByteImage::Pointer image = filledImage(13, 12, 14, 0, spacing);
  for (long z = 0; z < 14; ++z)
    for (long y = 0; y < 12; ++y)
      for (long x = 0; x < 13; ++x) {
        // Physical offsets from the ball's centre at voxel (6.2, 5.7, 6.1); the ball's radius of
        // 4.3 is physical too.
        const double dx = x - 6.2, dy = (y - 5.7) * 0.8, dz = (z - 6.1) * 1.3;
        if (dx * dx + dy * dy + dz * dz <= 4.3 * 4.3)
          image->SetPixel({{x, y, z}}, 255);
        else if (z >= 12)
          image->SetPixel({{x, y, z}}, 90);
      }
  std::mt19937 random(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::normal_distribution<double> normal;
  int inside = 0;
  for (int trial = 0; trial < 2000; ++trial) {
    // Start points are uniform over the image's whole physical extent, from -0.5 s to (n - 0.5) s
    // on each axis.
    const double p[3] = {(unit(random) * 13 - 0.5) * 1.0, (unit(random) * 12 - 0.5) * 0.8,
                         (unit(random) * 14 - 0.5) * 1.3};
    // Normal components, once normalised, give directions that are uniform over the sphere.
    double d[3] = {normal(random), normal(random), normal(random)};
    const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (double& c : d)
      c /= n;
    const double t = findBorderIntersection(image, p, d);
    // Every start lies inside the image, so no ray may report the negative outside result.
    ASSERT_GE(t, 0);
    EXPECT_NEAR(t, crossingsReference(image, p, d), 1e-9) << trial;
    inside += image->GetPixel(
                  {{std::lround(p[0]), std::lround(p[1] / 0.8), std::lround(p[2] / 1.3)}}) == 255;
  }
  // Counting starts inside the ball makes sure the comparison is not carried only by rays through
  // background.
  EXPECT_GT(inside, 100); // enough rays start inside the ball
}

TEST(PartialEstimates, PointsAlongTheDirections) {
  const Sphear sphere(1);
  std::vector<double> distances(42);
  for (size_t i = 0; i < distances.size(); ++i)
    distances[i] = 0.5 + static_cast<double>(i);
  const std::vector<Vector3> points = findVectorsFromPartialEstimates(distances, sphere);
  ASSERT_EQ(points.size(), 42u);
  for (unsigned i = 0; i < 42; ++i) {
    double v[3];
    sphere.vertex(i, v);
    // Each point must be exactly the unit vertex scaled by its distance, with no rounding allowed.
    EXPECT_EQ(points[i].x, v[0] * distances[i]);
    EXPECT_EQ(points[i].y, v[1] * distances[i]);
    EXPECT_EQ(points[i].z, v[2] * distances[i]);
  }
  const std::vector<Vector2> fan = findCSVectorsFromPartialEstimates({2, 3, 4, 5});
  ASSERT_EQ(fan.size(), 4u);
  // Four distances lie at quarter turns starting along +x, so each point is its distance times
  // (cos, sin) of i * 90 degrees.
  const double expected[4][2] = {{2, 0}, {0, 3}, {-4, 0}, {0, -5}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(fan[i].x, expected[i][0], 1e-15);
    EXPECT_NEAR(fan[i].y, expected[i][1], 1e-15);
  }
  EXPECT_TRUE(findCSVectorsFromPartialEstimates({}).empty());
}

TEST(MomentPair, EqualRaysGiveTheirLengthForEveryWeight) {
  const double r = 2.75;
  std::vector<double> distances(8, r);
  double pair[2];
  // Eight equal rays in a circle give mean cos^2 = mean sin^2 = 1/2, so both moments are r^2 / 2.
  estimateRadiusByCSPCA(findCSVectorsFromPartialEstimates(distances), pair);
  EXPECT_NEAR(pair[0], r * r / 2, 1e-12);
  EXPECT_NEAR(pair[1], r * r / 2, 1e-12);
  // Equal moments must give r back for any weight, negative ones included.
  for (double w : {0.0, 0.5, 1.0, -0.5})
    EXPECT_NEAR(radiusFromMoments(pair, w), r, 1e-12) << w;
  // The geodesic sphere is isotropic: all three moments are r^2 / 3.
  const Sphear sphere(2);
  estimateRadiusByPCA(findVectorsFromPartialEstimates(std::vector<double>(92, r), sphere), pair);
  EXPECT_NEAR(pair[0], r * r / 3, 1e-8);
  EXPECT_NEAR(pair[1], r * r / 3, 1e-8);
}

TEST(MomentPair, NoSpreadGivesZero) {
  // The pair is preset to 7 before each call, so the zeros seen must be written by the call
  // itself.
  double pair[2] = {7, 7};
  estimateRadiusByPCA({}, pair);
  EXPECT_EQ(pair[0], 0);
  EXPECT_EQ(pair[1], 0);
  pair[0] = pair[1] = 7;
  // Five equal points only 1e-7 from the origin must still give a zero second moment.
  estimateRadiusByPCA(std::vector<Vector3>(5, Vector3{1e-7, 0, 0}), pair);
  EXPECT_EQ(pair[1], 0);
  pair[0] = pair[1] = 7;
  estimateRadiusByCSPCA({}, pair);
  EXPECT_EQ(pair[1], 0);
  EXPECT_EQ(radiusFromMoments(pair, 0.5), 0);
}

TEST(MomentPair, OnePointGivesItsLengthWithHalfWeight) {
  double pair[2];
  // The single point (5.5, 0) has no spread along y, so its moments are 0 and 5.5^2 = 30.25.
  estimateRadiusByCSPCA(findCSVectorsFromPartialEstimates({5.5}), pair);
  EXPECT_EQ(pair[0], 0);
  EXPECT_DOUBLE_EQ(pair[1], 5.5 * 5.5);
  EXPECT_EQ(radiusFromMoments(pair, 0), 0);
  // The expected values fit sqrt(m0 + m1) at weight 0.5: sqrt(0 + 30.25) = 5.5 here, and sqrt(1 +
  // 3.5) = sqrt(4.5) in the next test.
  EXPECT_DOUBLE_EQ(radiusFromMoments(pair, 0.5), 5.5);
}

TEST(MomentPair, NegativeRootArgumentStoresNothing) {
  const double pair[2] = {1.0, 3.5}; // m1 > 3 m0
  const double r = radiusFromMoments(pair, -0.5);
  NodeIn3D node;
  node.radius = 0;
  // Whatever the radius from a negative root argument is, it must not replace the stored 0.
  keepLargerRadius(&node, r);
  EXPECT_EQ(node.radius, 0);
  keepLargerRadius(&node, radiusFromMoments(pair, 0.5));
  // Compared as float, since NodeIn3D stores its radius in single precision.
  EXPECT_FLOAT_EQ(node.radius, std::sqrt(4.5f));
}

TEST(MomentPair, TheTwoSmallestEigenvaluesAsItkOrdersThem) {
  // Clouds stretched along a random axis: the largest moment must be left out whatever
  // order the eigen-solver gives its values in.
  std::mt19937 random(5);
  std::normal_distribution<double> normal;
  using Matrix = itk::Matrix<double, 3, 3>;
  using Values = itk::FixedArray<double, 3>;
  // A solver for 3 x 3 matrices, reused on every trial.
  itk::SymmetricEigenAnalysis<Matrix, Values> analysis(3);
  for (int trial = 0; trial < 200; ++trial) {
    const double stretch[3] = {0.2 + 3 * std::abs(normal(random)), 0.2 + std::abs(normal(random)),
                               0.2 + std::abs(normal(random))};
    std::vector<Vector3> points(30);
    for (Vector3& p : points)
      p = {stretch[0] * normal(random), stretch[1] * normal(random), stretch[2] * normal(random)};
    // A random rotation by a random axis swap and signs keeps the test simple.
    const int shift = trial % 3;
    // The shift moves the stretched axis to a different position each trial, and one component is
    // negated as well.
    for (Vector3& p : points) {
      const double c[3] = {p.x, p.y, p.z};
      p = {c[shift], c[(shift + 1) % 3], -c[(shift + 2) % 3]};
    }
    Matrix m;
    m.Fill(0);
    // The moments are taken about the origin, not about the cloud's mean, and divided by the point
    // count.
    for (const Vector3& p : points) {
      const double c[3] = {p.x, p.y, p.z};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          m(i, j) += c[i] * c[j] / points.size();
    }
    Values values(0.0);
    analysis.ComputeEigenValues(m, values);
    double pair[2];
    estimateRadiusByPCA(points, pair);
    // values[0] and values[1] are taken as the two smallest in ITK's order; pair[0] must be the
    // smaller of their magnitudes and pair[1] the larger.
    EXPECT_NEAR(pair[0], std::min(std::abs(values[0]), std::abs(values[1])), 1e-9) << trial;
    EXPECT_NEAR(pair[1], std::max(std::abs(values[0]), std::abs(values[1])), 1e-9) << trial;
  }
}

namespace {

NodeIn3D node(uint32_t connections, float radius) {
  NodeIn3D n;
  n.connections = connections;
  n.radius = radius;
  return n;
}

} // namespace

TEST(SupplementJoints, JointsTakeTheMeanOfTheirEndingBranchesNeighbours) {
  // Three branches end at joint 0, each with a neighbour of radius 2.
  TreeStructure star;
  // Node 0 is the joint; nodes 1, 3 and 5 are its neighbours on the three branches, all of radius
  // 2, so their mean is 2.
  star.nodes = {node(3, 0), node(2, 2), node(1, 1), node(2, 2), node(1, 1), node(2, 2), node(1, 1)};
  // The middle branch is listed from its far end, so the joint comes last in it; both orders must
  // count as ending at the joint.
  star.branches = {{{0, 1, 2}}, {{4, 3, 0}}, {{0, 5, 6}}};
  supplementJoints(&star);
  EXPECT_FLOAT_EQ(star.nodes[0].radius, 2.0f);
  // A node that is not a joint keeps its own radius.
  EXPECT_EQ(star.nodes[1].radius, 2.0f);

  // One branch passes through the joint, one ends there with a neighbour of radius 2.
  TreeStructure through;
  through.nodes = {node(1, 1), node(3, 0), node(1, 1), node(2, 2), node(1, 1)};
  through.branches = {{{0, 1, 2}}, {{1, 3, 4}}};
  supplementJoints(&through);
  // Only the branch that ends at the joint contributes; the expected values divide the neighbours'
  // sum by the joint's three connections: 2 / 3 here and 4 / 3 below.
  EXPECT_FLOAT_EQ(through.nodes[1].radius, 2.0f / 3.0f);

  // A neighbour that is itself a joint adds nothing.
  TreeStructure joints;
  // Nodes 0 and 1 are both joints and linked directly, so node 0's only neighbour is itself a
  // joint.
  joints.nodes = {node(3, 0), node(3, 0), node(2, 4), node(1, 1)};
  joints.branches = {{{0, 1}}, {{1, 2, 3}}};
  supplementJoints(&joints);
  EXPECT_EQ(joints.nodes[0].radius, 0.0f);
  EXPECT_FLOAT_EQ(joints.nodes[1].radius, 4.0f / 3.0f);
}
