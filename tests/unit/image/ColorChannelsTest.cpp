/*
 * Tests the colour channel computations. The buffer forms colorProductBuffers and colorSumBuffers
 * must agree voxel for voxel with the per-voxel formulas. clampedByte must map doubles and floats
 * to bytes in a fixed order. The image forms must return a new image with the red image's grid and
 * the formula's values. Seeded generators produce parameters and channel bytes weighted toward
 * special values, zeros and full values, so edge cases and near-whole-number results both occur.
 * Each buffer gets a random start offset and the run a random length, so the buffer loops meet
 * every alignment and length.
 */
#include "image/ColorChannels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Parameters that reach every branch of the clamp (zero and negative gammas,
// which make infinite factors on zero channels, infinities and NaN, tiny and
// huge scales) and, most of the time, values whose results land on or next to
// whole numbers (gamma 1, whole multipliers, decimal weights), where a result
// one rounding step off truncates to another byte.
float pickParameter(std::mt19937& random) {
  const float special[] = {-2.0f, -1.0f,  -0.5f, -0.0f, 0.0f,   0.5f,    kInf,  -kInf,
                           kNaN,  1e-30f, 1e30f, 300.f, -100.f, 1.0f,    1.0f,  1.0f,
                           1.0f,  2.0f,   3.0f,  7.0f,  10.0f,  0.1f,    0.2f,  0.3f,
                           0.7f,  1.1f,   2.5f,  3.7f,  0.25f,  1.f / 3, -0.3f, 255.0f};
  // There are 32 special values plus eight extra slots, so about one draw in five is a uniform
  // value in [-3, 3).
  std::uniform_int_distribution<int> choice(0, static_cast<int>(std::size(special)) + 7);
  const int k = choice(random);
  if (k < static_cast<int>(std::size(special)))
    return special[k];
  return std::uniform_real_distribution<float>(-3.0f, 3.0f)(random);
}

// Channel values with many zeros and full values, where the special cases are.
uint8_t pickChannel(std::mt19937& random) {
  // k runs from 0 to 9: 0 to 2 give 0, 3 gives 255, and the rest give a uniform byte. That is
  // about 30 percent zeros and 10 percent full values before the uniform draws add more.
  const int k = std::uniform_int_distribution<int>(0, 9)(random);
  if (k < 3)
    return 0;
  if (k == 3)
    return 255;
  return static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 255)(random));
}

struct Channels {
  // Each buffer starts at its own offset, so the loops meet every alignment.
  std::vector<uint8_t> storage[4];
  const uint8_t* red;
  const uint8_t* green;
  const uint8_t* blue;
  uint8_t* out;
  size_t count;
};

Channels randomChannels(std::mt19937& random) {
  Channels c;
  // count runs from 1 to 10000, covering both tiny buffers and long runs. Each buffer's start
  // offset is drawn separately from 0 to 31.
  c.count = std::uniform_int_distribution<size_t>(1, 10000)(random);
  uint8_t* start[4];
  for (int k = 0; k < 4; ++k) {
    const size_t offset = std::uniform_int_distribution<size_t>(0, 31)(random);
    // Each vector holds offset + count bytes, so all count bytes after the start are in bounds.
    // out is also filled with random bytes, so a voxel the loop failed to write would most likely
    // show as a mismatch.
    c.storage[k].resize(offset + c.count);
    for (uint8_t& v : c.storage[k])
      v = pickChannel(random);
    start[k] = c.storage[k].data() + offset;
  }
  c.red = start[0];
  c.green = start[1];
  c.blue = start[2];
  c.out = start[3];
  return c;
}

// Runs the buffer form on seeded random channels and parameters (four per
// seed, in the struct's order) and compares every voxel with the formula.
template <typename Parameters, typename BufferForm, typename VoxelForm>
void expectBuffersMatchFormula(BufferForm buffers, VoxelForm voxel) {
  // Each seed fixes the parameters first and then the channels, and the seed in the message
  // reproduces a failure. ASSERT_EQ stops at the first bad voxel, so one broken case does not
  // flood the log.
  for (unsigned seed = 1; seed <= 1000; ++seed) {
    std::mt19937 random(seed);
    float p[4];
    for (float& value : p)
      value = pickParameter(random);
    const Parameters parameters{p[0], p[1], p[2], p[3]};
    Channels c = randomChannels(random);
    buffers(c.red, c.green, c.blue, c.out, c.count, parameters);
    for (size_t i = 0; i < c.count; ++i) {
      ASSERT_EQ(c.out[i], voxel(c.red[i], c.green[i], c.blue[i], parameters))
          << "seed " << seed << ", voxel " << i << ": R=" << int(c.red[i])
          << " G=" << int(c.green[i]) << " B=" << int(c.blue[i]) << ", parameters " << p[0] << " "
          << p[1] << " " << p[2] << " " << p[3];
    }
  }
}

TEST(ColorChannels, ProductBuffersMatchTheVoxelFormula) {
  expectBuffersMatchFormula<ColorProduct>(colorProductBuffers, colorProductVoxel);
}

TEST(ColorChannels, SumBuffersMatchTheVoxelFormula) {
  expectBuffersMatchFormula<ColorSum>(colorSumBuffers, colorSumVoxel);
}

// Cases cover truncation toward zero inside the range (254.99 to 254, 127.5 to 127), saturation at
// both ends including infinities, and NaN to 0. Each value is tried both as a double and as a
// float.
TEST(ColorChannels, ClampOrder) {
  const struct {
    double v;
    unsigned char expected;
  } cases[] = {{255.5, 255}, {255.0, 255}, {254.99, 254}, {0.5, 0},   {-0.5, 0}, {-0.0, 0},
               {-300.0, 0},  {1e300, 255}, {kInf, 255},   {-kInf, 0}, {kNaN, 0}, {127.5, 127}};
  for (const auto& c : cases) {
    EXPECT_EQ(clampedByte(c.v), c.expected) << c.v;
    EXPECT_EQ(clampedByte(static_cast<float>(c.v)), c.expected) << c.v;
  }
}

// A 7x5x3 image of weighted random bytes at index origin, so the red, green and blue images share
// one region.
StoredImage::Pointer randomImage(std::mt19937& random) {
  auto image = StoredImage::New();
  StoredImage::SizeType size = {{7, 5, 3}};
  StoredImage::IndexType index = {{0, 0, 0}};
  image->SetRegions(StoredImage::RegionType(index, size));
  image->Allocate();
  for (size_t i = 0; i < image->GetPixelContainer()->Size(); ++i)
    image->GetBufferPointer()[i] = pickChannel(random);
  return image;
}

TEST(ColorChannels, ImagesAreCopiesOfTheRedImageWithTheFormulasValues) {
  std::mt19937 random(7);
  StoredImage::Pointer red = randomImage(random);
  StoredImage::Pointer green = randomImage(random);
  StoredImage::Pointer blue = randomImage(random);
  const double spacing[3] = {0.5, 2.0, 3.0};
  const double origin[3] = {-4.0, 1.5, 10.0};
  // Only the red image gets non-default spacing, origin and a direction that swaps x and y.
  // Matching them shows the results take the red image's geometry.
  red->SetSpacing(spacing);
  red->SetOrigin(origin);
  StoredImage::DirectionType direction;
  direction.Fill(0.0);
  direction[0][1] = direction[1][0] = direction[2][2] = 1.0;
  red->SetDirection(direction);
  const std::vector<uint8_t> redBefore(red->GetBufferPointer(),
                                       red->GetBufferPointer() + red->GetPixelContainer()->Size());

  // Only a few fields move from their defaults: a negative green gamma with a multiplier of 2, and
  // a negative blue weight with a bias of 20.
  ColorProduct product;
  product.gammaGreen = -1.0f;
  product.multiplier = 2.0f;
  ColorSum sum;
  sum.weightBlue = -0.5f;
  sum.bias = 20.0f;
  StoredImage::Pointer results[2] = {colorProductImage(red, green, blue, product),
                                     colorSumImage(red, green, blue, sum)};
  for (int k = 0; k < 2; ++k) {
    StoredImage::Pointer result = results[k];
    ASSERT_NE(result.GetPointer(), red.GetPointer());
    EXPECT_EQ(result->GetLargestPossibleRegion(), red->GetLargestPossibleRegion());
    EXPECT_EQ(result->GetSpacing(), red->GetSpacing());
    EXPECT_EQ(result->GetOrigin(), red->GetOrigin());
    EXPECT_EQ(result->GetDirection(), red->GetDirection());
    for (size_t i = 0; i < redBefore.size(); ++i) {
      const uint8_t r = red->GetBufferPointer()[i];
      const uint8_t g = green->GetBufferPointer()[i];
      const uint8_t b = blue->GetBufferPointer()[i];
      const uint8_t expected =
          k == 0 ? colorProductVoxel(r, g, b, product) : colorSumVoxel(r, g, b, sum);
      ASSERT_EQ(result->GetBufferPointer()[i], expected) << "image " << k << ", voxel " << i;
    }
  }
  // The red input must be byte-for-byte unchanged after both computations.
  EXPECT_EQ(std::memcmp(red->GetBufferPointer(), redBefore.data(), redBefore.size()), 0);
}

} // namespace
