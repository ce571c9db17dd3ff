/*
 * Tests Tq2Itk, which copies an eight-bit StoredImage into a working image of another pixel type,
 * and stretches a working image back to eight bits with its minimum at 0 and its maximum at 255.
 * getItk is checked for an independent copy that keeps values, spacing and origin. getTQNormalized
 * is checked on hand-worked images, on tiny and huge ranges, on non-finite voxels, for its verbose
 * report, and in its four-argument form, which writes the result and the input range through
 * pointers. A seeded random test then compares it with ITK's RescaleIntensityImageFilter, allowing
 * for the differences described at that test.
 */
#include "framework/Tq2Itk.h"

#include "itkRescaleIntensityImageFilter.h"

#include "fixtures/RunStateReset.h"
#include "fixtures/TestImages.h"
#include "framework/ToolFailure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using FloatImage = itk::Image<float, 3u>;

// Copies the whole allocated buffer in memory order, so expectations can be written as plain byte
// vectors.
std::vector<uint8_t> voxelsOf(const StoredImage* stored) {
  const size_t count = stored->GetPixelContainer()->Size();
  return std::vector<uint8_t>(stored->GetBufferPointer(), stored->GetBufferPointer() + count);
}

// Builds a one-row float image with values.size() voxels along x, which lets arbitrary floats be
// fed to the rescale.
FloatImage::Pointer floatImage(const std::vector<float>& values) {
  auto result = FloatImage::New();
  FloatImage::SizeType size = {{values.size(), 1, 1}};
  result->SetRegions(FloatImage::RegionType(size));
  result->Allocate();
  std::copy(values.begin(), values.end(), result->GetBufferPointer());
  return result;
}

// Each test starts and ends with resetRunState, because a test such as the verbose one changes the
// run-wide verbose flag.
class Tq2ItkTest : public ::testing::Test {
protected:
  void SetUp() override { resetRunState(); }
  void TearDown() override { resetRunState(); }
};

} // namespace

// The copy must hold the same voxels with matching spacing and origin. Writing into the eight-bit
// copy proves it does not share the source buffer.
TEST_F(Tq2ItkTest, WorkingCopyIsSeparateAndKeepsValuesAndGeometry) {
  StoredImage::Pointer stored = makeImage({3, 1, 1}, {0, 7, 255}, {0.5, 2.0, 3.0});
  StoredImage::PointType origin;
  origin[0] = 1.0;
  origin[1] = -2.0;
  origin[2] = 5.0;
  stored->SetOrigin(origin);

  FloatImage::Pointer copy = Tq2Itk<float>::getItk(stored);
  EXPECT_EQ(std::vector<float>(copy->GetBufferPointer(), copy->GetBufferPointer() + 3),
            (std::vector<float>{0.0f, 7.0f, 255.0f}));
  EXPECT_EQ(copy->GetSpacing(), stored->GetSpacing());
  EXPECT_EQ(copy->GetOrigin(), origin);

  StoredImage::Pointer eightBit = Tq2Itk<unsigned char>::getItk(stored);
  ASSERT_NE(eightBit.GetPointer(), stored.GetPointer());
  eightBit->GetBufferPointer()[1] = 99;
  EXPECT_EQ(stored->GetBufferPointer()[1], 7) << "changing the copy must not touch the source";
}

TEST_F(Tq2ItkTest, RescaleMapsMinimumAndMaximumToTheEightBitRange) {
  struct Case {
    std::vector<uint8_t> input;
    std::vector<uint8_t> expected;
  };
  // Worked example {10, 20, 15}: the scale is 255 / 10 = 25.5, so 15 maps to 5 * 25.5 = 127.5 and
  // truncates to 127. Constant images map to all 0, whether their value is zero or not.
  const Case cases[] = {
      {{0, 255, 0}, {0, 255, 0}}, {{0, 1, 1}, {0, 255, 255}}, {{255, 255}, {0, 0}},
      {{7, 7, 7}, {0, 0, 0}},     {{0, 0}, {0, 0}},           {{10, 20, 15}, {0, 255, 127}},
  };
  for (const Case& c : cases) {
    StoredImage::Pointer stored = makeImage({static_cast<unsigned>(c.input.size()), 1, 1}, c.input);
    EXPECT_EQ(voxelsOf(Tq2Itk<unsigned char>::getTQNormalized(stored)), c.expected);
  }
  // For -1, 0, 1 the scale is 127.5, so 0 maps to 127.5 and truncates to 127.
  EXPECT_EQ(voxelsOf(Tq2Itk<float>::getTQNormalized(floatImage({-1.0f, 0.0f, 1.0f}))),
            (std::vector<uint8_t>{0, 127, 255}));
}

// v * scale + shift in double precision lands a rounding below 255 for these maxima
// (41800 * (255 / 41800) is 254.99999999999997); the maximum is 255 all the same, and every
// other voxel keeps the truncated product.
TEST_F(Tq2ItkTest, TheMaximumIsAlways255) {
  struct Case {
    std::vector<float> input;
    std::vector<uint8_t> expected;
  };
  // In the first case 20900 maps to 127.5 and becomes 127, and 41799 maps to about 254.994 and
  // stays 254. Only the maximum itself is raised to 255.
  const Case cases[] = {
      {{0.0f, 20900.0f, 41799.0f, 41800.0f}, {0, 127, 254, 255}},
      {{100.0f, 41900.0f, 41900.0f}, {0, 255, 255}},
      {{-41800.0f, 0.0f}, {0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.back());
    const double low = c.input.front(), high = c.input.back();
    const double scale = 255.0 / (high - low);
    // Guards the premise of each case: if the plain product already reached 255, the case would no
    // longer exercise the maximum rule.
    ASSERT_LT(high * scale + (0.0 - low * scale), 255.0) << "the product must miss 255";
    EXPECT_EQ(voxelsOf(Tq2Itk<float>::getTQNormalized(floatImage(c.input))), c.expected);
  }
}

// One NaN or infinity among otherwise finite voxels makes getTQNormalized throw ToolFailure
// instead of returning an image.
TEST_F(Tq2ItkTest, AResultThatIsNotFiniteIsRefused) {
  const float inf = std::numeric_limits<float>::infinity();
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), inf, -inf}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(Tq2Itk<float>::getTQNormalized(floatImage({1.0f, bad, 3.0f})), ToolFailure);
  }
}

TEST_F(Tq2ItkTest, AnyRangeBetweenDifferentValuesIsStretched) {
  // Float ranges far below 1e-8, where ITK's own comparison takes minimum and maximum
  // for equal; an equal pair still maps to 0.
  struct Case {
    std::vector<float> input;
    std::vector<uint8_t> expected;
  };
  // 2.5e-9 lies halfway between 0 and 5e-9, so it maps to 127.5 and truncates to 127. 1.0 and the
  // float one step above it still differ, so they are stretched to 0 and 255.
  const Case cases[] = {
      {{0.0f, 2.5e-9f, 5e-9f}, {0, 127, 255}},
      {{1e-30f, 3e-30f}, {0, 255}},
      {{-4.5e-9f, 0.0f}, {0, 255}},
      {{1.0f, 1.0f + 1.2e-7f}, {0, 255}},
      {{5e-9f, 5e-9f}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input[0]);
    EXPECT_EQ(voxelsOf(Tq2Itk<float>::getTQNormalized(floatImage(c.input))), c.expected);
  }
}

// With verbose set, the input range is printed with six decimals and the output range as whole
// numbers. Standard output is captured so the line can be matched exactly.
TEST_F(Tq2ItkTest, VerboseRescaleReportsTheInputRange) {
  verbose = true;
  StoredImage::Pointer stored = makeImage({2, 1, 1}, {0, 255});
  testing::internal::CaptureStdout();
  Tq2Itk<unsigned char>::getTQNormalized(stored);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Image mapped from <0.000000, 255.000000> to <0, 255>\n");
}

// The previous one-voxel contents of result are replaced, and the input minimum and maximum are
// written out. For 100, 600, 1100 the middle voxel maps to 127.5 and truncates to 127.
TEST_F(Tq2ItkTest, FourArgumentFormReplacesTheResultAndReportsTheRange) {
  StoredImage::Pointer result = makeImage({1, 1, 1}, {42});
  float minimum = 0.0f, maximum = 0.0f;
  Tq2Itk<float>::getTQNormalized(&result, floatImage({100.0f, 600.0f, 1100.0f}), &minimum,
                                 &maximum);
  EXPECT_EQ(voxelsOf(result), (std::vector<uint8_t>{0, 127, 255}));
  EXPECT_EQ(minimum, 100.0f);
  EXPECT_EQ(maximum, 1100.0f);

  StoredImage::Pointer other;
  // Null range pointers are accepted, and an empty result pointer receives a newly made image.
  Tq2Itk<float>::getTQNormalized(&other, floatImage({2.0f, 4.0f}), nullptr, nullptr);
  ASSERT_TRUE(other);
  EXPECT_EQ(voxelsOf(other), (std::vector<uint8_t>{0, 255}));
}

namespace {

// Reference rescale: ITK's filter with output bounds 0 and 255, applied to any working pixel type.
template <typename Working> StoredImage::Pointer itkRescale(typename Working::Pointer source) {
  auto rescale = itk::RescaleIntensityImageFilter<Working, StoredImage>::New();
  rescale->SetInput(source);
  rescale->SetOutputMinimum(0);
  rescale->SetOutputMaximum(255);
  rescale->Update();
  return rescale->GetOutput();
}

// The map written out: min to 0, max to 255 whenever they differ at all, every other voxel
// by the product truncated; no NaN voxels.
std::vector<uint8_t> literalRescale(const std::vector<float>& values) {
  // The map uses the tool's order, v * scale minus low * scale, so its rounding matches. For a
  // constant image every voxel equals low, so each voxel maps to 0 whichever scale is picked.
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  double scale = 0.0;
  if (*low != *high)
    scale = 255.0 / (static_cast<double>(*high) - static_cast<double>(*low));
  else if (*high != 0.0f)
    scale = 255.0 / static_cast<double>(*high);
  std::vector<uint8_t> result;
  for (float v : values) {
    const double mapped = static_cast<double>(v) * scale - static_cast<double>(*low) * scale;
    result.push_back(
        *low != *high && v == *high ? 255 : static_cast<uint8_t>(std::clamp(mapped, 0.0, 255.0)));
  }
  return result;
}

template <typename Pixel>
typename itk::Image<Pixel, 3u>::Pointer volume(const std::vector<Pixel>& values, size_t nx,
                                               size_t ny) {
  auto result = itk::Image<Pixel, 3u>::New();
  // The z extent is values.size() / (nx * ny), so values must hold a whole number of nx-by-ny
  // slices.
  typename itk::Image<Pixel, 3u>::SizeType size = {{nx, ny, values.size() / (nx * ny)}};
  result->SetRegions(typename itk::Image<Pixel, 3u>::RegionType(size));
  result->Allocate();
  std::copy(values.begin(), values.end(), result->GetBufferPointer());
  return result;
}

} // namespace

// ITK's rescale filter's voxels, except that those equal to the maximum of an image that is
// not constant are 255.
template <typename Pixel>
std::vector<uint8_t> maximumAt255(std::vector<uint8_t> mapped, const std::vector<Pixel>& values) {
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  // Only images that are not constant are overridden; for a constant image ITK's output is kept as
  // it is.
  for (size_t i = 0; i < values.size(); ++i)
    if (*low != *high && values[i] == *high)
      mapped[i] = 255;
  return mapped;
}

// The rescale finds the range on all threads; it must map exactly as ITK's rescale filter,
// signed zeros included, but for the maximum, which gives 255 where ITK's product can land a
// rounding short of it. Near-constant images are the exception too: ITK's filter takes floats
// within about 1.2e-8 of each other for equal and writes them all 0, while any two different
// values are stretched here. An image with a NaN voxel is refused.
TEST_F(Tq2ItkTest, RescaleMatchesItksFilterOnRandomImages) {
  // The seed is fixed so a failing round reproduces. round % 4 chooses the kind: 0 gives plain
  // uniform values, 1 some NaN voxels, 2 a nearly constant image, and 3 many signed zeros.
  std::mt19937 random(20221);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int round = 0; round < 60; ++round) {
    const size_t nx = 1 + random() % 17, ny = 1 + random() % 9, nz = 1 + random() % 12;
    std::vector<float> values(nx * ny * nz);
    const int kind = round % 4;
    std::uniform_real_distribution<float> spread(-1000.0f, 1000.0f);
    for (float& v : values) {
      v = spread(random);
      if (kind == 1 && random() % 5 == 0)
        v = nan;
      if (kind == 2) // nearly constant: values a few units in the last place apart
        v = std::nextafter(3.0f, 4.0f * static_cast<float>(random() % 3));
      if (kind == 3 && random() % 3 == 0)
        v = (random() % 2) ? 0.0f : -0.0f;
    }
    FloatImage::Pointer source = volume(values, nx, ny);
    float low = 0.0f, high = 0.0f;
    StoredImage::Pointer ours;
    // Any NaN must make the tool throw, so those rounds check only the refusal and skip the
    // comparison.
    if (std::any_of(values.begin(), values.end(), [](float v) { return std::isnan(v); })) {
      EXPECT_THROW(Tq2Itk<float>::getTQNormalized(&ours, source, &low, &high), ToolFailure);
      continue;
    }
    Tq2Itk<float>::getTQNormalized(&ours, source, &low, &high);
    auto reference = itk::RescaleIntensityImageFilter<FloatImage, StoredImage>::New();
    reference->SetInput(source);
    reference->SetOutputMinimum(0);
    reference->SetOutputMaximum(255);
    reference->Update();
    // Nearly constant rounds use the literal map, because ITK's filter treats such close extremes
    // as equal and writes all 0.
    if (kind == 2)
      EXPECT_EQ(voxelsOf(ours), literalRescale(values)) << round;
    else
      EXPECT_EQ(voxelsOf(ours), maximumAt255(voxelsOf(reference->GetOutput()), values)) << round;
    // The sign bit is checked separately because -0.0 == 0.0: the reported minimum must carry the
    // same zero sign ITK finds.
    EXPECT_EQ(std::signbit(low), std::signbit(reference->GetInputMinimum())) << round;
    EXPECT_EQ(low, reference->GetInputMinimum()) << round;
    EXPECT_EQ(high, reference->GetInputMaximum()) << round;

    // An eight-bit image on the same grid checks the unsigned char path. In nearly constant rounds
    // it holds only 7 and 8.
    std::vector<uint8_t> bytes(values.size());
    for (uint8_t& b : bytes)
      b = static_cast<uint8_t>(kind == 2 ? 7 + random() % 2 : random() % 256);
    StoredImage::Pointer stored = volume(bytes, nx, ny);
    EXPECT_EQ(voxelsOf(Tq2Itk<unsigned char>::getTQNormalized(stored)),
              maximumAt255(voxelsOf(itkRescale<StoredImage>(stored)), bytes))
        << round;
  }
}
