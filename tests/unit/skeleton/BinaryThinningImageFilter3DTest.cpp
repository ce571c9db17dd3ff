/*
 * Checks a 3D binary thinning filter on 8-bit volumes by comparing it with a plain reference
 * implementation from LiteralThinning.h and with independent brute-force checks. The neighbourhood
 * tests call the filter's protected static helpers directly. They cover the Euler lookup table,
 * Euler invariance, simple-point detection and octree labelling, fed with 27-bit neighbourhood
 * codes and checked against a flood-fill component count. The whole-image tests build volumes from
 * voxel sets, random balls or random noise, run them through a fresh filter and compare voxel sets
 * or raw buffers. They check exact expected skeletons, agreement with the reference, topology
 * preservation, the treatment of borders and input values, region and geometry pass-through, and
 * pipeline behaviour.
 */
#include "skeleton/itkBinaryThinningImageFilter3D.h"

#include "LiteralThinning.h"
#include "fixtures/ThinningVolumes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {
using Image = itk::Image<unsigned char, 3>;
using Filter = itk::BinaryThinningImageFilter3D<Image, Image>;
using thinningvolumes::Random;

// The filter's building blocks are protected; this opens them to the tests.
struct Internals : Filter {
  using Filter::fillEulerLookupTable;
  using Filter::isEulerInvariant;
  using Filter::isSimplePoint;
  using Filter::Octree_labeling;
};

using Voxel = std::array<long, 3>;
using VoxelSet = std::set<Voxel>;

// Builds an sx by sy by sz image from the fixtures' empty volume and writes 255 at each listed
// voxel, so callers describe objects as coordinate sets.
Image::Pointer makeImage(unsigned sx, unsigned sy, unsigned sz, const VoxelSet& voxels = {}) {
  Image::Pointer image = thinningvolumes::makeEmpty(sx, sy, sz);
  for (const Voxel& v : voxels)
    image->SetPixel({{v[0], v[1], v[2]}}, 255);
  return image;
}

// Returns every voxel of the inclusive box between the two corners; for example box(2,2,2,4,4,4)
// holds 27 voxels.
VoxelSet box(long x0, long y0, long z0, long x1, long y1, long z1) {
  VoxelSet voxels;
  for (long z = z0; z <= z1; ++z)
    for (long y = y0; y <= y1; ++y)
      for (long x = x0; x <= x1; ++x)
        voxels.insert({x, y, z});
  return voxels;
}

// Collects non-zero voxels as offsets from the buffered region's start, not as absolute indices,
// so images with a shifted start compare equal to their zero-based copies.
VoxelSet objectOf(const Image* image) {
  VoxelSet voxels;
  const auto region = image->GetBufferedRegion();
  const auto start = region.GetIndex();
  const auto size = region.GetSize();
  for (long z = 0; z < long(size[2]); ++z)
    for (long y = 0; y < long(size[1]); ++y)
      for (long x = 0; x < long(size[0]); ++x)
        if (image->GetPixel({{start[0] + x, start[1] + y, start[2] + z}}) != 0)
          voxels.insert({x, y, z});
  return voxels;
}

// DisconnectPipeline detaches the output from the filter, so the returned image outlives the
// filter that goes out of scope here.
Image::Pointer thin(const Image* input) {
  Filter::Pointer filter = Filter::New();
  filter->SetInput(input);
  filter->Update();
  Image::Pointer output = filter->GetOutput();
  output->DisconnectPipeline();
  return output;
}

// Voxel for voxel, reporting the first difference.
::testing::AssertionResult sameVoxels(const Image* expected, const Image* actual) {
  // Compares raw buffers, so it relies on both images using the same x-fastest memory layout and
  // on equal sizes, which are checked first.
  const auto size = expected->GetBufferedRegion().GetSize();
  if (actual->GetBufferedRegion().GetSize() != size)
    return ::testing::AssertionFailure() << "sizes differ";
  const unsigned char* a = expected->GetBufferPointer();
  const unsigned char* b = actual->GetBufferPointer();
  std::size_t differences = 0;
  std::size_t first = 0;
  // Walks the buffer backwards, so the last mismatch recorded is the lowest index; first therefore
  // really is the earliest difference in memory order.
  for (std::size_t i = expected->GetBufferedRegion().GetNumberOfPixels(); i-- > 0;)
    if (a[i] != b[i]) {
      ++differences;
      first = i;
    }
  if (differences == 0)
    return ::testing::AssertionSuccess();
  // Splits the linear index back into coordinates with x fastest; in a 5x4 slice, index 23 gives
  // x=3, y=0, z=1.
  return ::testing::AssertionFailure()
         << differences << " voxels differ, first at x=" << first % size[0]
         << " y=" << (first / size[0]) % size[1] << " z=" << first / (size[0] * size[1])
         << ": expected " << int(a[first]) << ", got " << int(b[first]);
}

// 26-connected component labels (0 = background) and their number.
std::vector<int> components(const Image* image, int& count) {
  // Labels with an explicit stack instead of recursion, so large objects cannot overflow the call
  // stack; labels run from 1 to count, in order of each component's lowest buffer index.
  const auto size = image->GetBufferedRegion().GetSize();
  const long nx = size[0], ny = size[1], nz = size[2];
  const unsigned char* v = image->GetBufferPointer();
  std::vector<int> label(nx * ny * nz, 0);
  count = 0;
  std::vector<long> stack;
  for (long start = 0; start < nx * ny * nz; ++start) {
    if (!v[start] || label[start])
      continue;
    // A voxel is labelled when it is pushed, not when it is popped, so no voxel enters the stack
    // twice.
    label[start] = ++count;
    stack.push_back(start);
    while (!stack.empty()) {
      const long p = stack.back();
      stack.pop_back();
      const long x = p % nx, y = (p / nx) % ny, z = p / (nx * ny);
      // All 27 offsets are tried, including (0,0,0), which finds p already labelled and adds
      // nothing.
      for (long dz = -1; dz <= 1; ++dz)
        for (long dy = -1; dy <= 1; ++dy)
          for (long dx = -1; dx <= 1; ++dx) {
            const long qx = x + dx, qy = y + dy, qz = z + dz;
            if (qx < 0 || qy < 0 || qz < 0 || qx >= nx || qy >= ny || qz >= nz)
              continue;
            const long q = qx + nx * (qy + ny * qz);
            if (v[q] && !label[q]) {
              label[q] = count;
              stack.push_back(q);
            }
          }
    }
  }
  return label;
}

// Draws count balls with centres uniform over the image and radii uniform in [rmin, rmax); balls
// may overlap or be clipped by the border. The same seed always yields the same volume.
Image::Pointer randomBalls(unsigned sx, unsigned sy, unsigned sz, int count, double rmin,
                           double rmax, std::uint64_t seed) {
  Random random(seed);
  Image::Pointer image = makeImage(sx, sy, sz);
  for (int b = 0; b < count; ++b) {
    const double c[3] = {random.uniform(0, sx), random.uniform(0, sy), random.uniform(0, sz)};
    const double r = random.uniform(rmin, rmax);
    for (long z = 0; z < long(sz); ++z)
      for (long y = 0; y < long(sy); ++y)
        for (long x = 0; x < long(sx); ++x) {
          // A voxel belongs to the ball when its squared distance from the real-valued centre is
          // at most r squared, which avoids a square root.
          const double d2 =
              (x - c[0]) * (x - c[0]) + (y - c[1]) * (y - c[1]) + (z - c[2]) * (z - c[2]);
          if (d2 <= r * r)
            image->SetPixel({{x, y, z}}, 255);
        }
  }
  return image;
}

// Sets each voxel independently with probability density, so 0.3 leaves about 30% of the voxels as
// object.
Image::Pointer randomNoise(unsigned sx, unsigned sy, unsigned sz, double density,
                           std::uint64_t seed) {
  Random random(seed);
  Image::Pointer image = makeImage(sx, sy, sz);
  unsigned char* v = image->GetBufferPointer();
  for (std::size_t i = 0; i < image->GetBufferedRegion().GetNumberOfPixels(); ++i)
    v[i] = random.uniform(0, 1) < density ? 255 : 0;
  return image;
}

// --- Neighbourhood tests --------------------------------------------------------------

// Neighbour n of the 3x3x3 block as offsets.
std::array<int, 3> offsetOf(int n) {
  // The 27 positions are numbered with x fastest: n = 0 is (-1,-1,-1), 13 is the centre, 22 is
  // (0,0,+1) and 26 is (+1,+1,+1).
  return {n % 3 - 1, (n / 3) % 3 - 1, n / 9 - 1};
}

// Two distinct positions are 26-adjacent when no coordinate differs by more than one; a position
// is never adjacent to itself.
bool adjacent26(int a, int b) {
  const auto pa = offsetOf(a), pb = offsetOf(b);
  for (int i = 0; i < 3; ++i)
    if (std::abs(pa[i] - pb[i]) > 1)
      return false;
  return a != b;
}

// The 26-components of the set neighbours (centre excluded) of a neighbourhood code, each
// as a neighbourhood bit mask.
std::vector<std::uint32_t> neighbourComponents(std::uint32_t code) {
  std::vector<std::uint32_t> result;
  // Keeps only the 26 neighbour bits, so the centre and any bits above 26 never join a component.
  std::uint32_t left = code & ~(1u << 13) & ((1u << 27) - 1);
  while (left) {
    // left & -left isolates the lowest set bit, which seeds the next component.
    std::uint32_t component = left & -left;
    // Repeats full 27 by 27 sweeps until a sweep adds nothing; this is slow but easy to trust as
    // an oracle.
    for (bool grew = true; grew;) {
      grew = false;
      for (int a = 0; a < 27; ++a)
        for (int b = 0; b < 27; ++b)
          if ((component >> a & 1) && (left >> b & 1) && !(component >> b & 1) &&
              adjacent26(a, b)) {
            component |= 1u << b;
            grew = true;
          }
    }
    result.push_back(component);
    left &= ~component;
  }
  return result;
}

// Unpacks a code into the per-position 0/1 values that the literal reference functions take.
literal::Neighbourhood valuesOf(std::uint32_t code) {
  literal::Neighbourhood values;
  for (int n = 0; n < 27; ++n)
    values[n] = (code >> n) & 1;
  return values;
}

// A random neighbourhood with the centre set, each neighbour set with the given chance.
std::uint32_t randomCode(Random& random, double density) {
  // The centre bit 13 is always set, and each of the other 26 positions is set with probability
  // density.
  std::uint32_t code = 1u << 13;
  for (int n = 0; n < 27; ++n)
    if (n != 13 && random.uniform(0, 1) < density)
      code |= 1u << n;
  return code;
}

// Neighbourhood bit of a labelling-cube position and back.
std::uint32_t cubeToCode(std::uint32_t cube) {
  // The labelling cube has 26 bits with no centre: bits 0 to 12 keep their place and bits 13 to 25
  // move up one, so cube bit 13 becomes neighbourhood bit 14, the (+1,0,0) neighbour.
  return (cube & 0x1FFF) | ((cube >> 13) << 14);
}

TEST(BinaryThinningImageFilter3D, EulerTableFromItsDefinitionIsThePrintedTable) {
  // Builds the 256-entry table from the filter's own construction and checks every entry against
  // the printed literal table.
  int built[256];
  int printed[256];
  Internals::fillEulerLookupTable(built);
  literal::printedEulerLookupTable(printed);
  for (int code = 0; code < 256; ++code)
    EXPECT_EQ(built[code], printed[code]) << "code " << code;
}

TEST(BinaryThinningImageFilter3D, EulerInvarianceAgreesWithTheLiteralTest) {
  int table[256];
  literal::printedEulerLookupTable(table);
  Random random(7);
  int invariant = 0;
  for (int i = 0; i < 200000; ++i) {
    // The density itself is drawn per case, so sparse and dense neighbourhoods are both sampled.
    const std::uint32_t code = randomCode(random, random.uniform(0, 1));
    const bool expected = literal::isEulerInvariant(valuesOf(code), table);
    ASSERT_EQ(Internals::isEulerInvariant(code, table), expected) << std::hex << code;
    invariant += expected;
  }
  // Both outcomes are exercised.
  EXPECT_GT(invariant, 10000);
  // The bounds of 10000 and 190000 out of 200000 make sure neither branch is starved, which would
  // leave the agreement untested.
  EXPECT_LT(invariant, 190000);
}

TEST(BinaryThinningImageFilter3D, SimplePointMeansExactlyOneComponentOfSetNeighbours) {
  struct Case {
    const char* what;
    std::vector<int> neighbours;
    bool simple;
  };
  // Case traces: 4 is (0,0,-1) and 22 is (0,0,+1), which are not adjacent and give two components;
  // 1 is (0,-1,-1) and 5 is (1,0,-1), which differ by at most one per axis and give one component.
  const Case cases[] = {
      {"no set neighbour: deleting it would lose the object", {}, false},
      {"one face neighbour", {12}, true},
      {"one corner neighbour", {26}, true},
      {"two opposite face neighbours", {4, 22}, false},
      {"two opposite corners", {0, 26}, false},
      {"two neighbours joined by a third", {0, 1, 2}, true},
      {"edge neighbours touching diagonally", {1, 5}, true},
      {"all 26",
       {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
        14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26},
       true},
      {"a ring of the eight around the centre in z = 0", {9, 10, 11, 12, 14, 15, 16, 17}, true},
      {"the planes z = -1 and z = +1",
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 18, 19, 20, 21, 22, 23, 24, 25, 26},
       false},
  };
  for (const Case& c : cases) {
    std::uint32_t code = 1u << 13;
    for (int n : c.neighbours)
      code |= 1u << n;
    EXPECT_EQ(Internals::isSimplePoint(code), c.simple) << c.what;
    EXPECT_EQ(literal::isSimplePoint(valuesOf(code)), c.simple) << c.what;
  }

  // And on random neighbourhoods of every density, against a plain component count.
  Random random(11);
  for (int i = 0; i < 20000; ++i) {
    // Densities stay below 0.7, where neighbourhoods with several components are common.
    const std::uint32_t code = randomCode(random, random.uniform(0, 0.7));
    const bool expected = neighbourComponents(code).size() == 1;
    ASSERT_EQ(Internals::isSimplePoint(code), expected) << std::hex << code;
    ASSERT_EQ(literal::isSimplePoint(valuesOf(code)), expected) << std::hex << code;
    // The centre's own value does not matter.
    ASSERT_EQ(Internals::isSimplePoint(code & ~(1u << 13)), expected) << std::hex << code;
  }
}

TEST(BinaryThinningImageFilter3D, OctreeLabelingLabelsTheComponentsMeetingTheOctant) {
  Random random(13);
  for (int i = 0; i < 5000; ++i) {
    // ANDing two random words leaves each of the 26 cube bits set with a chance of about one in
    // four.
    const std::uint32_t cube = random.next() & ((1u << 26) - 1) & random.next();
    // Octant numbers outside 1 to 8 must leave the cube exactly as it was.
    for (int octant : {0, 9, -1, 100}) {
      std::uint32_t untouched = cube;
      Internals::Octree_labeling(octant, untouched);
      ASSERT_EQ(untouched, cube) << "octant " << octant;
    }
    const auto parts = neighbourComponents(cubeToCode(cube));
    for (int octant = 1; octant <= 8; ++octant) {
      // The octant's block: offsets {-1,0} or {0,1} along x, y, z by the bits of octant - 1.
      std::uint32_t block = 0;
      for (int n = 0; n < 27; ++n) {
        const auto o = offsetOf(n);
        bool inside = true;
        for (int axis = 0; axis < 3; ++axis) {
          // Bit axis of octant - 1 picks the half; octant 1 is the low half on every axis,
          // neighbour positions 0, 1, 3, 4, 9, 10, 12 and 13.
          const bool high = ((octant - 1) >> axis) & 1;
          inside &= high ? o[axis] >= 0 : o[axis] <= 0;
        }
        if (inside)
          block |= 1u << n;
      }
      // The expected result is every neighbour component that touches the octant's block; the
      // block's centre bit is harmless because components exclude the centre.
      std::uint32_t expectedLabelled = 0;
      for (std::uint32_t part : parts)
        if (part & block)
          expectedLabelled |= part;
      std::uint32_t labelled = cube;
      Internals::Octree_labeling(octant, labelled);
      // Octree_labeling clears the bits it labels, so the cleared bits, cube & ~labelled, mapped
      // to neighbourhood positions must equal exactly those components.
      ASSERT_EQ(cubeToCode(cube & ~labelled), expectedLabelled)
          << "octant " << octant << " cube " << std::hex << cube;
    }
  }
}

// --- Whole images ---------------------------------------------------------------------

struct EdgeCase {
  // Names a case for SCOPED_TRACE. Size is the image extent in x, y and z; object is the input and
  // skeleton the expected output, both as zero-based voxel sets.
  const char* what;
  std::array<unsigned, 3> size;
  VoxelSet object;
  VoxelSet skeleton;
};

// The one-voxel-wide outline of a side by side square in plane z; side 5 gives 16 voxels.
VoxelSet squareBorder(long x0, long y0, long z, long side) {
  VoxelSet voxels;
  for (const Voxel& v : box(x0, y0, z, x0 + side - 1, y0 + side - 1, z))
    if (v[0] == x0 || v[0] == x0 + side - 1 || v[1] == y0 || v[1] == y0 + side - 1)
      voxels.insert(v);
  return voxels;
}

TEST(BinaryThinningImageFilter3D, EdgeCasesThinAsDescribed) {
  // The loop is the 16-voxel outline of the square from (1,1) to (5,5) in plane z = 3; its
  // expected skeleton is the 12 voxels left after dropping the four corners.
  VoxelSet loop = squareBorder(1, 1, 3, 5);
  VoxelSet loopWithoutCorners = loop;
  for (const Voxel& corner : VoxelSet{{1, 1, 3}, {5, 1, 3}, {1, 5, 3}, {5, 5, 3}})
    loopWithoutCorners.erase(corner);

  const EdgeCase cases[] = {
      {"all zero", {6, 5, 4}, {}, {}},
      {"single voxel", {5, 5, 5}, {{2, 2, 2}}, {{2, 2, 2}}},
      {"two face-adjacent voxels", {5, 5, 5}, {{2, 2, 2}, {3, 2, 2}}, {{2, 2, 2}, {3, 2, 2}}},
      {"3x3x3 cube", {7, 7, 7}, box(2, 2, 2, 4, 4, 4), {{3, 3, 2}, {3, 3, 3}, {3, 3, 4}}},
      {"5x5 plate", {7, 7, 7}, box(1, 1, 3, 5, 5, 3), {{3, 3, 3}}},
      {"16-voxel loop", {7, 7, 7}, loop, loopWithoutCorners},
      // The last of the +y sweep's four candidates has no set neighbour left and stays.
      {"2x2x2 block", {6, 6, 6}, box(2, 2, 2, 3, 3, 3), {{3, 3, 3}}},
      {"3x3x3 cube filling the image",
       {3, 3, 3},
       box(0, 0, 0, 2, 2, 2),
       {{1, 1, 0}, {1, 1, 1}, {1, 1, 2}}},
      {"5x5 plate filling the image", {5, 5, 1}, box(0, 0, 0, 4, 4, 0), {{2, 2, 0}}},
      {"2x2x2 block filling the image", {2, 2, 2}, box(0, 0, 0, 1, 1, 1), {{1, 1, 1}}},
      {"one-voxel image", {1, 1, 1}, {{0, 0, 0}}, {{0, 0, 0}}},
  };
  // Each case is checked against both the filter and the literal reference, so the expected sets
  // pin down both implementations.
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Image::Pointer input = makeImage(c.size[0], c.size[1], c.size[2], c.object);
    const Image::Pointer output = thin(input);
    EXPECT_EQ(objectOf(output), c.skeleton);
    EXPECT_EQ(objectOf(literal::thin(input)), c.skeleton);
  }
}

TEST(BinaryThinningImageFilter3D, ObjectTouchingTheBorderThinsAsIfSurroundedByBackground) {
  // The same random balls are placed 3 voxels in from every side of a larger image. Thinning that
  // copy and shifting the result back must match thinning the original, where the balls touch the
  // image border.
  const Image::Pointer inner = randomBalls(14, 12, 10, 4, 2.0, 5.0, 5);
  const VoxelSet object = objectOf(inner);
  VoxelSet shifted;
  for (const Voxel& v : object)
    shifted.insert({v[0] + 3, v[1] + 3, v[2] + 3});
  const Image::Pointer framed = makeImage(20, 18, 16, shifted);

  VoxelSet expected;
  for (const Voxel& v : objectOf(thin(framed)))
    expected.insert({v[0] - 3, v[1] - 3, v[2] - 3});
  EXPECT_EQ(objectOf(thin(inner)), expected);
}

TEST(BinaryThinningImageFilter3D, TwoVoxelThickBarKeepsAConnectedSkeleton) {
  // Bars 12 voxels long and 2 voxels thick, one along each axis, each starting at (2,2,2).
  const VoxelSet bars[] = {box(2, 2, 2, 13, 3, 3), box(2, 2, 2, 3, 13, 3), box(2, 2, 2, 3, 3, 13)};
  for (const VoxelSet& bar : bars) {
    const Image::Pointer input = makeImage(16, 16, 16, bar);
    const Image::Pointer output = thin(input);
    const VoxelSet skeleton = objectOf(output);
    EXPECT_FALSE(skeleton.empty());
    int count = 0;
    // The label vector is not needed here, only the component count.
    components(output, count);
    EXPECT_EQ(count, 1);
    for (const Voxel& v : skeleton)
      EXPECT_TRUE(bar.count(v));
    EXPECT_TRUE(sameVoxels(literal::thin(input), output));
  }
}

TEST(BinaryThinningImageFilter3D, FastFormGivesTheLiteralResultOnRandomBlobs) {
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Eight seeds give eight ball volumes, and noise densities run from 0.23 at seed 1 to 0.79 at
    // seed 8.
    const Image::Pointer balls = randomBalls(30, 26, 22, 6, 1.0, 7.0, seed);
    EXPECT_TRUE(sameVoxels(literal::thin(balls), thin(balls)));
    const Image::Pointer noise = randomNoise(20, 17, 13, 0.15 + 0.08 * seed, seed);
    EXPECT_TRUE(sameVoxels(literal::thin(noise), thin(noise)));
  }
  // Images one or two voxels thin along an axis, where every voxel lies on the image border.
  const std::array<unsigned, 3> thinSizes[] = {{1, 9, 7}, {8, 1, 9}, {9, 8, 1},
                                               {2, 8, 9}, {9, 2, 8}, {8, 9, 2}};
  std::uint64_t seed = 50;
  for (const auto& size : thinSizes) {
    SCOPED_TRACE("size " + std::to_string(size[0]) + "x" + std::to_string(size[1]) + "x" +
                 std::to_string(size[2]));
    // The seed is incremented before use, so the sizes use seeds 51 to 56.
    const Image::Pointer noise = randomNoise(size[0], size[1], size[2], 0.6, ++seed);
    EXPECT_TRUE(sameVoxels(literal::thin(noise), thin(noise)));
  }
}

TEST(BinaryThinningImageFilter3D, FastFormGivesTheLiteralResultOnSmallBenchmarkShapes) {
  for (std::uint64_t seed : {1, 2, 3}) {
    SCOPED_TRACE("vessel tree seed " + std::to_string(seed));
    // Vessel trees and balls from the benchmark fixtures at small sizes, compared buffer for
    // buffer with the reference.
    const Image::Pointer tree = thinningvolumes::makeVesselTree(48, 3.5, 1.5, 10.0, seed);
    EXPECT_TRUE(sameVoxels(literal::thin(tree), thin(tree)));
  }
  for (double radius : {6.0, 9.0, 10.5}) {
    SCOPED_TRACE("ball radius " + std::to_string(radius));
    const Image::Pointer ball = thinningvolumes::makeBall(24, radius);
    EXPECT_TRUE(sameVoxels(literal::thin(ball), thin(ball)));
  }
}

TEST(BinaryThinningImageFilter3D, SkeletonOfRandomBlobsIsAThinSubsetWithTheSameComponents) {
  for (std::uint64_t seed = 100; seed < 112; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Odd seeds use balls and even seeds use noise, with density 0.3 to 0.38 chosen by seed % 5.
    const Image::Pointer input = seed % 2 ? randomBalls(40, 36, 30, 10, 1.0, 8.0, seed)
                                          : randomNoise(24, 22, 20, 0.3 + 0.02 * (seed % 5), seed);
    const Image::Pointer output = thin(input);
    const unsigned char* in = input->GetBufferPointer();
    const unsigned char* out = output->GetBufferPointer();
    const auto size = output->GetBufferedRegion().GetSize();
    const std::size_t count = output->GetBufferedRegion().GetNumberOfPixels();

    for (std::size_t i = 0; i < count; ++i) {
      // The output is exactly 0 or 1, whatever the input's non-zero value, and never marks a voxel
      // that was background.
      ASSERT_TRUE(out[i] == 0 || out[i] == 1) << int(out[i]);
      ASSERT_TRUE(out[i] == 0 || in[i] != 0) << "skeleton voxel outside the object";
    }

    // No 2x2x2 block of skeleton voxels survives.
    const std::size_t nx = size[0], nxy = size[0] * size[1];
    // Looks at every 2x2x2 block by its lowest corner, whose neighbours sit at offsets 1, nx and
    // nxy in the buffer.
    for (std::size_t z = 0; z + 1 < size[2]; ++z)
      for (std::size_t y = 0; y + 1 < size[1]; ++y)
        for (std::size_t x = 0; x + 1 < size[0]; ++x) {
          const std::size_t p = x + nx * y + nxy * z;
          const bool full = out[p] && out[p + 1] && out[p + nx] && out[p + nx + 1] &&
                            out[p + nxy] && out[p + nxy + 1] && out[p + nxy + nx] &&
                            out[p + nxy + nx + 1];
          ASSERT_FALSE(full) << "thick at " << x << "," << y << "," << z;
        }

    // Every object keeps exactly one connected skeleton.
    int objects = 0;
    int skeletons = 0;
    const auto objectLabel = components(input, objects);
    const auto skeletonLabel = components(output, skeletons);
    EXPECT_EQ(skeletons, objects);
    // Maps each object label to the skeleton label found inside it. Every skeleton voxel lies in
    // the object, so objectLabel[i] is never 0 here, and index 0 stays unused.
    std::vector<int> skeletonOf(objects + 1, 0);
    for (std::size_t i = 0; i < count; ++i)
      if (skeletonLabel[i]) {
        int& s = skeletonOf[objectLabel[i]];
        // A second skeleton label inside one object means thinning broke that object apart.
        ASSERT_TRUE(s == 0 || s == skeletonLabel[i]) << "an object split into two skeletons";
        s = skeletonLabel[i];
      }
    for (int o = 1; o <= objects; ++o)
      EXPECT_NE(skeletonOf[o], 0) << "object " << o << " lost";
  }
}

TEST(BinaryThinningImageFilter3D, AnyNonZeroInputValueIsObject) {
  // Isolated voxels stay, whatever their value; the output holds 1 there.
  const unsigned char values[] = {1, 2, 7, 128, 254, 255};
  Image::Pointer isolated = makeImage(13, 3, 3);
  // Values go to x = 0, 2, ..., 10 with gaps between them, so each voxel is isolated; x = 12 stays
  // empty, which the check below expects.
  for (long i = 0; i < 6; ++i)
    isolated->SetPixel({{2 * i, 1, 1}}, values[i]);
  const Image::Pointer output = thin(isolated);
  for (long x = 0; x < 13; ++x)
    EXPECT_EQ(output->GetPixel({{x, 1, 1}}), x % 2 == 0 && x < 12 ? 1 : 0) << x;

  // A blob of random non-zero values thins like the same blob of 255.
  const Image::Pointer blob = randomBalls(24, 20, 18, 5, 2.0, 6.0, 3);
  Image::Pointer varied = thinningvolumes::makeEmpty(24, 20, 18);
  Random random(4);
  for (std::size_t i = 0; i < blob->GetBufferedRegion().GetNumberOfPixels(); ++i)
    varied->GetBufferPointer()[i] = blob->GetBufferPointer()[i] ? 1 + random.below(255) : 0;
  EXPECT_TRUE(sameVoxels(thin(blob), thin(varied)));
}

TEST(BinaryThinningImageFilter3D, RegionAndGeometryComeThroughUnchanged) {
  const Image::Pointer plain = randomBalls(18, 16, 14, 4, 2.0, 5.0, 9);
  Image::Pointer placed = Image::New();
  // A negative start index and non-unit anisotropic spacing check that the output copies the
  // input's region and geometry and not defaults.
  const Image::IndexType start = {{-3, 5, 2}};
  placed->SetRegions(Image::RegionType(start, plain->GetBufferedRegion().GetSize()));
  const double spacing[3] = {0.5, 1.25, 2.0};
  const double origin[3] = {10.0, -4.0, 7.5};
  placed->SetSpacing(spacing);
  placed->SetOrigin(origin);
  placed->Allocate();
  std::copy(plain->GetBufferPointer(),
            plain->GetBufferPointer() + plain->GetBufferedRegion().GetNumberOfPixels(),
            placed->GetBufferPointer());

  const Image::Pointer output = thin(placed);
  EXPECT_EQ(output->GetBufferedRegion(), placed->GetBufferedRegion());
  EXPECT_EQ(output->GetSpacing(), placed->GetSpacing());
  EXPECT_EQ(output->GetOrigin(), placed->GetOrigin());
  // objectOf works in offsets from the region start, so the shifted image must thin like the
  // zero-based copy.
  EXPECT_EQ(objectOf(output), objectOf(thin(plain)));
}

TEST(BinaryThinningImageFilter3D, RequestedSubregionThinsLikeTheCroppedImage) {
  const Image::Pointer whole = randomBalls(24, 22, 20, 6, 2.0, 6.0, 21);
  // The part starts at (3,4,5) with size 15x12x11, which matches the loops that build the cropped
  // copy.
  const Image::RegionType part({{3, 4, 5}}, {{15, 12, 11}});
  Image::Pointer cropped = makeImage(15, 12, 11);
  for (long z = 0; z < 11; ++z)
    for (long y = 0; y < 12; ++y)
      for (long x = 0; x < 15; ++x)
        cropped->SetPixel({{x, y, z}}, whole->GetPixel({{x + 3, y + 4, z + 5}}));

  Filter::Pointer filter = Filter::New();
  filter->SetInput(whole);
  // Updating the output information first gives the output its largest possible region, within
  // which the requested part is then set.
  filter->UpdateOutputInformation();
  filter->GetOutput()->SetRequestedRegion(part);
  filter->Update();
  EXPECT_EQ(filter->GetOutput()->GetBufferedRegion(), part);
  // Thinning only the requested part must match thinning a cropped copy, so nothing outside the
  // part affects the result.
  EXPECT_EQ(objectOf(filter->GetOutput()), objectOf(thin(cropped)));
}

TEST(BinaryThinningImageFilter3D, EachUpdateStartsAfresh) {
  const Image::Pointer first = randomBalls(20, 20, 20, 5, 2.0, 6.0, 31);
  const Image::Pointer second = randomBalls(20, 20, 20, 5, 2.0, 6.0, 32);
  Filter::Pointer filter = Filter::New();
  filter->SetInput(first);
  filter->Update();
  EXPECT_TRUE(sameVoxels(literal::thin(first), filter->GetOutput()));
  filter->SetInput(second);
  filter->Update();
  EXPECT_TRUE(sameVoxels(literal::thin(second), filter->GetOutput()));
  // Marking the input modified forces another run on the same data; an equal result shows that
  // nothing from earlier runs carries over.
  second->Modified();
  filter->Update();
  EXPECT_TRUE(sameVoxels(literal::thin(second), filter->GetOutput()));
}

TEST(BinaryThinningImageFilter3D, IdentifiesItselfAndRefusesAMissingInput) {
  Filter::Pointer filter = Filter::New();
  EXPECT_STREQ(filter->GetNameOfClass(), "BinaryThinningImageFilter3D");
  std::ostringstream printed;
  // Print must include the filter's "Thinning image:" line, followed by an empty value, before any
  // input is set.
  filter->Print(printed);
  EXPECT_NE(printed.str().find("Thinning image: \n"), std::string::npos) << printed.str();
  // With no input set, Update must throw an ITK exception.
  EXPECT_THROW(filter->Update(), itk::ExceptionObject);
}
} // namespace
