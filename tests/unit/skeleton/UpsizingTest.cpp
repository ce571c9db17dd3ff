/*
 * Checks two ways of doubling a 3-D byte image on each axis, getUpsizedBinaryM and
 * getUpsizedBinaryI. Each test builds a small or seeded random input, runs the upsizer, and
 * compares the doubled grid's size, geometry and bytes with expected voxel sets or a reference.
 * The helpers turn voxel sets into binary images and read images back as sets or raw bytes.
 * upsizeLineByLine restates the neighbour-pair rule slowly, so the M variant can be matched
 * against it on random data.
 */
#include "framework/Tq2Itk.h"

#include "fixtures/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace {

using Voxel = std::array<long, 3>;
using VoxelSet = std::set<Voxel>;

// Starts from an all-zero buffer and sets each listed voxel to 255, so the listed coordinates are
// expected to lie inside size.
StoredImage::Pointer binaryImage(Size3 size, const VoxelSet& voxels) {
  StoredImage::Pointer image =
      makeImage(size, std::vector<uint8_t>(size_t(size[0]) * size[1] * size[2], 0));
  for (const Voxel& v : voxels)
    image->SetPixel({{v[0], v[1], v[2]}}, 255);
  return image;
}

// Assumes the region starts at index 0. The std::set orders the result, so whole results compare
// with EXPECT_EQ.
VoxelSet nonZero(const StoredImage* image) {
  VoxelSet voxels;
  const StoredImage::SizeType size = image->GetLargestPossibleRegion().GetSize();
  for (long z = 0; z < long(size[2]); ++z)
    for (long y = 0; y < long(size[1]); ++y)
      for (long x = 0; x < long(size[0]); ++x)
        if (image->GetPixel({{x, y, z}}) != 0)
          voxels.insert({x, y, z});
  return voxels;
}

// Both corners are inclusive, so box({0,0,0},{1,1,1}) holds 8 voxels.
VoxelSet box(Voxel from, Voxel to) {
  VoxelSet voxels;
  for (long z = from[2]; z <= to[2]; ++z)
    for (long y = from[1]; y <= to[1]; ++y)
      for (long x = from[0]; x <= to[0]; ++x)
        voxels.insert({x, y, z});
  return voxels;
}

// Copies the buffer in memory order, so images compare byte for byte; a copy taken before a call
// shows whether the call changed its input.
std::vector<uint8_t> voxelsOf(const StoredImage* image) {
  const size_t count = image->GetBufferedRegion().GetNumberOfPixels();
  return std::vector<uint8_t>(image->GetBufferPointer(), image->GetBufferPointer() + count);
}

std::vector<uint8_t> randomGrey(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> grey(0, 255);
  std::vector<uint8_t> voxels(count);
  for (uint8_t& v : voxels)
    v = static_cast<uint8_t>(grey(random));
  return voxels;
}

// The neighbour-pair rule in its plain form: phase by phase, line by line, a pass over
// the positions of the phase's parity class for each line. The lines of a phase are
// all 13 lines through a point that move only along the phase's odd axes.
StoredImage::Pointer upsizeLineByLine(const StoredImage* image) {
  const StoredImage::SizeType in = image->GetLargestPossibleRegion().GetSize();
  const long n[3] = {2 * long(in[0]), 2 * long(in[1]), 2 * long(in[2])};
  std::vector<uint8_t> out(size_t(n[0] * n[1] * n[2]), 0);
  // Uses x-fastest indexing, the same order voxelsOf reads. Input voxel (x,y,z) lands at
  // (2x,2y,2z), and every other position starts at 0.
  auto at = [&](long x, long y, long z) -> uint8_t& { return out[(z * n[1] + y) * n[0] + x]; };
  for (long z = 0; z < long(in[2]); ++z)
    for (long y = 0; y < long(in[1]); ++y)
      for (long x = 0; x < long(in[0]); ++x)
        at(2 * x, 2 * y, 2 * z) = image->GetPixel({{x, y, z}});

  // Keeps one of each opposite pair of the 26 non-zero steps. With dz limited to 0 and 1, only 4
  // steps with dz = 0 survive the check, plus all 9 with dz = 1, giving 13 lines.
  std::vector<Voxel> lines;
  for (long dz = 0; dz <= 1; ++dz)
    for (long dy = -1; dy <= 1; ++dy)
      for (long dx = -1; dx <= 1; ++dx) {
        const Voxel d = {dx, dy, dz};
        const Voxel minus = {-dx, -dy, -dz};
        if (d != Voxel{0, 0, 0} && std::find(lines.begin(), lines.end(), minus) == lines.end())
          lines.push_back(d);
      }
  // Phases with one odd axis come first, then two, then three. A position p is odd on every axis d
  // moves along, so p-d and p+d are even there. They therefore lie on the original grid or in an
  // earlier phase, which is already filled.
  const Voxel phaseParity[7] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 1, 1},
                                {1, 0, 1}, {1, 1, 0}, {1, 1, 1}};
  for (const Voxel& parity : phaseParity)
    for (const Voxel& d : lines) {
      // Only lines that stay still on the phase's even axes are used. For parity (1,0,0) that
      // leaves just the x line; for (1,1,1) it leaves all 13.
      bool alongOddAxes = true;
      for (int a = 0; a < 3; ++a)
        alongOddAxes = alongOddAxes && (d[a] == 0 || parity[a] == 1);
      if (!alongOddAxes)
        continue;
      // Odd axes start at 1 and stop before n - 1, keeping p-d and p+d inside the grid. The last
      // odd layer is never visited and stays 0; with n = 6 along x, only 1 and 3 are filled, never
      // 5.
      for (long z = parity[2]; z < n[2] - 1; z += 2)
        for (long y = parity[1]; y < n[1] - 1; y += 2)
          for (long x = parity[0]; x < n[0] - 1; x += 2)
            at(x, y, z) = std::max(at(x, y, z), std::min(at(x - d[0], y - d[1], z - d[2]),
                                                         at(x + d[0], y + d[1], z + d[2])));
    }
  return makeImage({unsigned(n[0]), unsigned(n[1]), unsigned(n[2])}, out);
}

} // namespace

// Inputs move to twice their coordinates, and only the voxel exactly midway between two set
// neighbours is added. For "pair along x", (1,1,1) and (2,1,1) become (2,2,2) and (4,2,2), with
// (3,2,2) between.
TEST(NeighborCheckUpsizing, SetsAVoxelExactlyBetweenTwoSetOnes) {
  struct Case {
    const char* name;
    Size3 size;
    VoxelSet input;
    VoxelSet expected;
  };
  const Case cases[] = {
      {"single voxel", {4, 3, 3}, {{1, 1, 1}}, {{2, 2, 2}}},
      {"pair along x", {4, 3, 3}, {{1, 1, 1}, {2, 1, 1}}, {{2, 2, 2}, {3, 2, 2}, {4, 2, 2}}},
      {"pair along y", {3, 4, 3}, {{1, 1, 1}, {1, 2, 1}}, {{2, 2, 2}, {2, 3, 2}, {2, 4, 2}}},
      {"pair along z", {3, 3, 4}, {{1, 1, 1}, {1, 1, 2}}, {{2, 2, 2}, {2, 2, 3}, {2, 2, 4}}},
      {"x-y diagonal", {4, 4, 3}, {{1, 1, 1}, {2, 2, 1}}, {{2, 2, 2}, {3, 3, 2}, {4, 4, 2}}},
      {"x-y anti-diagonal", {4, 4, 3}, {{2, 1, 1}, {1, 2, 1}}, {{4, 2, 2}, {3, 3, 2}, {2, 4, 2}}},
      {"y-z anti-diagonal", {3, 4, 4}, {{1, 2, 1}, {1, 1, 2}}, {{2, 4, 2}, {2, 3, 3}, {2, 2, 4}}},
      {"body diagonal", {4, 4, 4}, {{1, 1, 1}, {2, 2, 2}}, {{2, 2, 2}, {3, 3, 3}, {4, 4, 4}}},
      {"body anti-diagonal", {4, 4, 4}, {{2, 1, 1}, {1, 2, 2}}, {{4, 2, 2}, {3, 3, 3}, {2, 4, 4}}},
      {"2x2x2 all set", {2, 2, 2}, box({0, 0, 0}, {1, 1, 1}), box({0, 0, 0}, {2, 2, 2})},
      {"one slice all set", {2, 2, 1}, box({0, 0, 0}, {1, 1, 0}), box({0, 0, 0}, {2, 2, 0})},
      {"one slice diagonal", {2, 2, 1}, {{0, 0, 0}, {1, 1, 0}}, {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}},
  };
  for (const Case& c : cases) {
    StoredImage::Pointer input = binaryImage(c.size, c.input);
    const std::vector<uint8_t> before = voxelsOf(input);
    StoredImage::Pointer doubled = Tq2Itk<unsigned char>::getUpsizedBinaryM(input);
    const StoredImage::SizeType size = doubled->GetLargestPossibleRegion().GetSize();
    EXPECT_EQ(size[0], 2 * c.size[0]) << c.name;
    EXPECT_EQ(size[1], 2 * c.size[1]) << c.name;
    EXPECT_EQ(size[2], 2 * c.size[2]) << c.name;
    EXPECT_EQ(nonZero(doubled), c.expected) << c.name;
    const std::vector<uint8_t> values = voxelsOf(doubled);
    EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](uint8_t v) {
      return v == 0 || v == 255;
    })) << c.name;
    EXPECT_EQ(voxelsOf(input), before) << c.name << ": the input must stay as it was";
  }
}

// Along x, the input lands at 0, 2 and 4. Position 1 takes min(100, 200) = 100 and position 3
// takes min(200, 0) = 0. Position 5 and the odd y and z layers are last odd layers and stay 0.
TEST(NeighborCheckUpsizing, GreyValuesTakeTheSmallerOfEachPair) {
  StoredImage::Pointer doubled =
      Tq2Itk<unsigned char>::getUpsizedBinaryM(makeImage({3, 1, 1}, {100, 200, 0}));
  std::vector<uint8_t> expected(6 * 2 * 2, 0);
  const uint8_t row[6] = {100, 100, 200, 0, 0, 0};
  std::copy(row, row + 6, expected.begin());
  EXPECT_EQ(voxelsOf(doubled), expected);
}

// Expects halved spacing, index 0, and origin and direction reset to zero and identity. All-255
// input fills the even positions and midpoints, which is box 0..4 by 0..2 by 0..0 of the 6x4x2
// result.
TEST(NeighborCheckUpsizing, DoubledGridHalvesTheSpacingFromOriginZero) {
  StoredImage::Pointer input = makeImage({3, 2, 1}, std::vector<uint8_t>(6, 255), {0.5, 2.0, 3.0});
  StoredImage::PointType origin;
  origin[0] = 4.0;
  origin[1] = -1.0;
  origin[2] = 2.5;
  input->SetOrigin(origin);
  StoredImage::DirectionType direction;
  direction.Fill(0.0);
  direction[0][1] = direction[1][0] = direction[2][2] = 1.0;
  input->SetDirection(direction);

  StoredImage::Pointer doubled = Tq2Itk<unsigned char>::getUpsizedBinaryM(input);
  const StoredImage::RegionType region = doubled->GetLargestPossibleRegion();
  EXPECT_EQ(region.GetIndex(), (StoredImage::IndexType{{0, 0, 0}}));
  EXPECT_EQ(region.GetSize(), (StoredImage::SizeType{{6, 4, 2}}));
  EXPECT_EQ(doubled->GetBufferedRegion(), region);
  EXPECT_EQ(doubled->GetSpacing()[0], 0.25);
  EXPECT_EQ(doubled->GetSpacing()[1], 1.0);
  EXPECT_EQ(doubled->GetSpacing()[2], 1.5);
  EXPECT_EQ(doubled->GetOrigin(), StoredImage::PointType(0.0));
  StoredImage::DirectionType identity;
  identity.SetIdentity();
  EXPECT_EQ(doubled->GetDirection(), identity);
  EXPECT_EQ(nonZero(doubled), box({0, 0, 0}, {4, 2, 0}));
}

TEST(NeighborCheckUpsizing, AgreesWithThePlainLineByLineForm) {
  // The fixed seed repeats the same inputs on every run, and the failure message names the size
  // and round.
  std::mt19937 random(20220415);
  // Rows of the larger ones are long enough for the vector loops and their tails.
  const Size3 sizes[] = {{5, 4, 3}, {1, 3, 2}, {7, 1, 1},  {4, 4, 4},
                         {3, 5, 6}, {1, 1, 1}, {37, 5, 4}, {24, 3, 9}};
  for (const Size3& size : sizes) {
    for (int round = 0; round < 4; ++round) {
      // Sparse and dense binary images, then grey values.
      std::vector<uint8_t> voxels(size_t(size[0]) * size[1] * size[2]);
      // Round 0 sets about 20% of voxels and round 1 about 60%.
      std::bernoulli_distribution set(round == 0 ? 0.2 : 0.6);
      std::uniform_int_distribution<int> grey(0, 255);
      for (uint8_t& v : voxels)
        v = static_cast<uint8_t>(round < 2 ? (set(random) ? 255 : 0) : grey(random));
      StoredImage::Pointer input = makeImage(size, voxels);
      EXPECT_EQ(voxelsOf(Tq2Itk<unsigned char>::getUpsizedBinaryM(input)),
                voxelsOf(upsizeLineByLine(input)))
          << size[0] << "x" << size[1] << "x" << size[2] << " round " << round;
    }
  }
}

TEST(ResampleUpsizing, SamplesEachInputVoxelAtItsDoubledPosition) {
  StoredImage::Pointer input = makeImage({4, 3, 2}, randomGrey(4 * 3 * 2, 7), {0.5, 2.0, 3.0});
  const std::vector<uint8_t> before = voxelsOf(input);

  StoredImage::Pointer doubled = Tq2Itk<unsigned char>::getUpsizedBinaryI(input);
  EXPECT_EQ(doubled->GetLargestPossibleRegion().GetSize(), (StoredImage::SizeType{{8, 6, 4}}));
  EXPECT_EQ(doubled->GetSpacing()[0], 0.25);
  EXPECT_EQ(doubled->GetSpacing()[1], 1.0);
  EXPECT_EQ(doubled->GetSpacing()[2], 1.5);
  for (long z = 0; z < 2; ++z)
    for (long y = 0; y < 3; ++y)
      for (long x = 0; x < 4; ++x)
        EXPECT_EQ(doubled->GetPixel({{2 * x, 2 * y, 2 * z}}), input->GetPixel({{x, y, z}}));
  EXPECT_EQ(voxelsOf(input), before);
}

// A single 255 voxel, doubled to (2,2,2), is expected to spread one output voxel to each side, to
// box (1,1,1)..(3,3,3), with the half-way sample at 127.
TEST(ResampleUpsizing, GrowsABinaryObjectByHalfAVoxel) {
  StoredImage::Pointer doubled =
      Tq2Itk<unsigned char>::getUpsizedBinaryI(binaryImage({3, 3, 3}, {{1, 1, 1}}));
  EXPECT_EQ(nonZero(doubled), box({1, 1, 1}, {3, 3, 3}));
  EXPECT_EQ(doubled->GetPixel({{2, 2, 2}}), 255);
  EXPECT_EQ(doubled->GetPixel({{3, 2, 2}}), 127); // 127.5, truncated
}

// Moving the origin and then permuting the direction must not change the bytes. Unlike
// getUpsizedBinaryM above, this variant is expected to keep origin and direction.
TEST(ResampleUpsizing, ContentDoesNotDependOnOriginOrDirection) {
  const std::vector<uint8_t> voxels = randomGrey(3 * 4 * 2, 11);
  const std::vector<uint8_t> plain =
      voxelsOf(Tq2Itk<unsigned char>::getUpsizedBinaryI(makeImage({3, 4, 2}, voxels)));

  StoredImage::Pointer moved = makeImage({3, 4, 2}, voxels);
  StoredImage::PointType origin;
  origin[0] = 10.0;
  origin[1] = -5.0;
  origin[2] = 3.25;
  moved->SetOrigin(origin);
  EXPECT_EQ(voxelsOf(Tq2Itk<unsigned char>::getUpsizedBinaryI(moved)), plain);

  StoredImage::DirectionType direction;
  direction.Fill(0.0);
  direction[0][2] = direction[1][0] = direction[2][1] = 1.0;
  moved->SetDirection(direction);
  StoredImage::Pointer turned = Tq2Itk<unsigned char>::getUpsizedBinaryI(moved);
  EXPECT_EQ(voxelsOf(turned), plain);
  EXPECT_EQ(turned->GetOrigin(), origin);
  EXPECT_EQ(turned->GetDirection(), direction);
}
