/*
 * Checks the conversions from parameter values to filter settings. An int32 threshold goes to
 * eight bits through single precision, a float radius is checked and truncated to a whole voxel
 * count, and a sigma is squared into a variance. Each failure message names the input.
 */
#include "image/FilterSettings.h"

#include "framework/ToolFailure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The value passes through float and only its low eight bits are kept. So 300 gives 300 - 256 =
// 44, and -1 wraps to 255.
TEST(EightBitThreshold, WrapsThroughSinglePrecision) {
  const struct {
    int32_t value;
    unsigned char threshold;
  } cases[] = {
      {0, 0},
      {128, 128},
      {255, 255},
      {256, 0},
      {300, 44},
      {-1, 255},
      {-256, 0},
      // 16777217 is not a float: it rounds to 2^24, whose low 8 bits are 0.
      {16777217, 0},
      {16777219, 4},
      // Both ends round to +-2^31.
      {INT32_MAX, 0},
      {INT32_MIN, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(eightBitThreshold(c.value), c.threshold) << c.value;
}

// Radii between -1 and 0 are accepted and truncate to 0. 1321122.9 is the largest value tested
// that still passes.
TEST(Radius, TruncatesTowardZero) {
  const struct {
    float radius;
    itk::SizeValueType voxels;
  } cases[] = {{0.0f, 0}, {0.5f, 0},  {1.0f, 1},   {1.9f, 1},
               {2.0f, 2}, {-0.5f, 0}, {-0.99f, 0}, {1321122.9f, 1321122}};
  for (const auto& c : cases) {
    EXPECT_TRUE(isUsableRadius(c.radius)) << c.radius;
    EXPECT_EQ(ballRadiusInVoxels("Radius", c.radius), c.voxels) << c.radius;
  }
}

// Refused are -1 and below, both infinities, NaN of either sign, and anything from 1321123 up.
TEST(Radius, RefusesWhatNoNeighbourhoodHolds) {
  const float infinity = std::numeric_limits<float>::infinity();
  const float cases[] = {-1.0f, -1.5f, -2.0f,      -infinity, infinity,
                         NAN,   -NAN,  1321123.0f, 1e19f,     std::numeric_limits<float>::max()};
  for (float radius : cases)
    EXPECT_FALSE(isUsableRadius(radius)) << radius;
}

// The refusal message carries the parameter name and the value as given.
TEST(Radius, RefusalNamesParameterAndValue) {
  EXPECT_NO_THROW(ballRadiusInVoxels("Radius", 0.5f));
  try {
    ballRadiusInVoxels("Radius", -2.0f);
    FAIL() << "no refusal";
  } catch (const ToolFailure& failure) {
    EXPECT_STREQ(failure.what(), "Aborting: Parameter Radius=-2 is not a valid radius");
  }
}

TEST(VarianceOfSigma, SquaresInSinglePrecision) {
  // Squaring drops the sign, so -1 gives a variance of 1.
  EXPECT_EQ(varianceOfSigma(1.0f), 1.0);
  EXPECT_EQ(varianceOfSigma(-1.0f), 1.0);
  EXPECT_EQ(varianceOfSigma(2.0f), 4.0);
  // 0.1f squared as a float, then widened: not the square of the widened value.
  const float sigma = 0.1f;
  EXPECT_EQ(varianceOfSigma(sigma), static_cast<double>(sigma * sigma));
  EXPECT_NE(varianceOfSigma(sigma), static_cast<double>(sigma) * static_cast<double>(sigma));
}

} // namespace
