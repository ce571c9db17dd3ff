/*
 * Checks the multiscale vesselness tool against a reference built from ITK's recursive Gaussian
 * Hessian filter and the scaffold vesselness filter, run one sigma at a time. `expectedMaximum`
 * calls `response` once per sigma and keeps the voxelwise maximum of the weighted responses. `run`
 * calls `multiscaleVesselness` and also checks that the output covers the input's region. The
 * tests compare the two results with exact float equality. Further tests cover the Erdt measures
 * on an ideal tube, the info text, and which sigma series `checkSigmaSeries` refuses.
 */
#include "image/SigmaSeries.h"
#include "image/Vesselness.h"

#include "framework/ToolFailure.h"
#include "image/itkScaffoldHessianToVesselnessFilter.h"

#include <gtest/gtest.h>
#include <itkHessianRecursiveGaussianImageFilter.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using FloatImage = itk::Image<float, 3u>;
using HessianImage = itk::Image<itk::SymmetricSecondRankTensor<double, 3u>, 3u>;
using Filter = itk::ScaffoldHessianToVesselnessFilter<float>;
using Method = Filter::HessianToVesselnessMethod;

// 8-bit values in a float image, as the tool's working copy holds them: a few bright blobs
// on noise, so that every measure responds somewhere and differently at every scale.
FloatImage::Pointer makeWorkingImage(unsigned seed) {
  auto image = FloatImage::New();
  FloatImage::SizeType size = {{14, 13, 12}};
  image->SetRegions(FloatImage::RegionType(size));
  image->Allocate();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> noise(0, 60);
  // Centres from 2 to 10 keep every blob peak inside the 14 x 13 x 12 volume on all three axes, at
  // least one voxel from each face.
  std::uniform_int_distribution<int> centre(2, 10);
  const std::size_t count = image->GetBufferedRegion().GetNumberOfPixels();
  float* buffer = image->GetBufferPointer();
  for (std::size_t k = 0; k < count; ++k)
    buffer[k] = static_cast<float>(noise(random));
  for (int blob = 0; blob < 4; ++blob) {
    const int cx = centre(random), cy = centre(random), cz = centre(random);
    for (int z = 0; z < 12; ++z)
      for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 14; ++x) {
          const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz);
          // The buffer is x-fastest: voxel (x, y, z) sits at (z * 13 + y) * 14 + x, matching the
          // size set above.
          float& v = buffer[(z * 13 + y) * 14 + x];
          // Each blob adds a Gaussian peaking at 190, so a centre on noise of 60 reaches 250.
          // Overlapping blobs can go past 255, and the clamp keeps every value in 8-bit range.
          v = std::min(255.0f, v + static_cast<float>(190.0 * std::exp(-d2 / 6.0)));
        }
  }
  return image;
}

// One scale's response of one measure, by the plain filters.
std::vector<float> response(FloatImage::Pointer working, double sigma, Method method,
                            const VesselnessSettings& s) {
  auto hessian = itk::HessianRecursiveGaussianImageFilter<FloatImage, HessianImage>::New();
  hessian->SetInput(working);
  hessian->SetSigma(sigma);
  auto filter = Filter::New();
  // Only the Sato pair takes alpha1 and alpha2, and only the Frangi pair takes c, alpha and beta.
  // Erdt and ErdtXY get no parameters, so they run on the filter's own settings.
  if (method == Filter::Sato || method == Filter::SatoXY) {
    filter->SetParam1(s.alpha1);
    filter->SetParam2(s.alpha2);
  } else if (method == Filter::Frangi || method == Filter::FrangiXY) {
    filter->SetParam1(s.c);
    filter->SetParam2(s.alpha);
    filter->SetParam3(s.beta);
  }
  filter->SetMethod(method);
  filter->SetInput(hessian->GetOutput());
  filter->Update();
  const float* out = filter->GetOutput()->GetBufferPointer();
  // The output is copied into a vector so that whole images compare with == and a single differing
  // voxel fails the test.
  return std::vector<float>(out, out + working->GetBufferedRegion().GetNumberOfPixels());
}

// The voxelwise maximum of weighted responses at the listed sigmas and weights; the
// first scale is taken as it is.
std::vector<float> expectedMaximum(FloatImage::Pointer working, Method method,
                                   const VesselnessSettings& s, const std::vector<float>& sigmas,
                                   const std::vector<double>& weights) {
  // The first sigma's response is never multiplied, so weights[0] is ignored; every case lists 1
  // there.
  std::vector<float> result = response(working, sigmas[0], method, s);
  for (std::size_t i = 1; i < sigmas.size(); ++i) {
    const std::vector<float> v = response(working, sigmas[i], method, s);
    for (std::size_t k = 0; k < v.size(); ++k) {
      // The weighting is done in double and only the winner is rounded to float. With the strict
      // >, a tie keeps the earlier scale's value.
      const double c = static_cast<double>(v[k]) * weights[i];
      if (c > static_cast<double>(result[k]))
        result[k] = static_cast<float>(c);
    }
  }
  return result;
}

std::vector<float> run(FloatImage::Pointer working, const VesselnessSettings& s) {
  FloatImage::Pointer result = multiscaleVesselness(working, s);
  // The result must cover exactly the working image's region, or the pixel-count copy below would
  // misread it.
  EXPECT_EQ(result->GetBufferedRegion(), working->GetBufferedRegion());
  const float* out = result->GetBufferPointer();
  return std::vector<float>(out, out + working->GetBufferedRegion().GetNumberOfPixels());
}

VesselnessSettings settings(const std::string& method, int scales, float stdevMin, float stdevMax) {
  VesselnessSettings s;
  s.method = method;
  s.scales = scales;
  s.stdevMin = stdevMin;
  s.stdevMax = stdevMax;
  // Not the defaults, so that a parameter passed to the wrong setter shows.
  s.c = 0.8f;
  s.alpha = 0.4f;
  s.beta = 0.7f;
  s.alpha1 = 0.3f;
  s.alpha2 = 1.7f;
  return s;
}

// The whole result must be positive somewhere, or the comparisons prove little.
void expectResponds(const std::vector<float>& values) {
  // An all-zero reference would make the equality checks pass for almost any implementation.
  EXPECT_GT(*std::max_element(values.begin(), values.end()), 0.0f);
}

} // namespace

// The series, listed: its sigmas and the weights of their responses.
TEST(MultiscaleVesselness, SigmaSeriesAndScaleWeights) {
  struct Case {
    const char* method;
    Method measure;
    int scales;
    float stdevMin, stdevMax;
    std::vector<float> sigmas;
    std::vector<double> weights;
  };
  // Sato's weights are (sigma / first sigma) squared: 8 / 1 gives 64, and 1 / 4 gives 0.0625. The
  // last case forms the quotient in float before squaring, as the tool is expected to.
  const Case cases[] = {
      {"Sato", Filter::Sato, 4, 1.0f, 8.0f, {1, 2, 4, 8}, {1, 4, 16, 64}},
      // Frangi's weights are all 1: a plain maximum.
      {"Frangi", Filter::Frangi, 4, 1.0f, 8.0f, {1, 2, 4, 8}, {1, 1, 1, 1}},
      // Decreasing: the later scales are damped.
      {"Sato", Filter::Sato, 3, 4.0f, 1.0f, {4, 2, 1}, {1, 0.25, 0.0625}},
      // Two scales are StdevMin and StdevMax; the weight's quotient is single precision.
      {"Sato",
       Filter::Sato,
       2,
       0.7f,
       1.9f,
       {0.7f, 1.9f},
       {1, std::pow(static_cast<double>(1.9f / 0.7f), 2.0)}},
  };
  // Incrementing the seed gives each case its own noise and blob positions.
  unsigned seed = 11;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.method << " n " << c.scales << " from " << c.stdevMin
                                    << " to " << c.stdevMax);
    FloatImage::Pointer working = makeWorkingImage(seed++);
    const VesselnessSettings s = settings(c.method, c.scales, c.stdevMin, c.stdevMax);
    const std::vector<float> expected = expectedMaximum(working, c.measure, s, c.sigmas, c.weights);
    expectResponds(expected);
    // Exact equality requires the tool to reproduce the reference's operations and their order,
    // not just a close result.
    EXPECT_EQ(run(working, s), expected);
  }
}

// Each word selects its measure with its parameters and its scale weight exponent (2 for
// the Sato and Erdt families, 0 for Frangi's); text matching no word runs Frangi.
TEST(MultiscaleVesselness, MethodTextSelectsMeasureAndWeight) {
  struct Case {
    const char* text;
    Method method;
    double power;
  };
  // Only exact, case-sensitive names select a measure. "frangi", "sato", the empty text and "Sato
  // " with its trailing space all fall back to Frangi with exponent 0.
  const Case cases[] = {
      {"Sato", Filter::Sato, 2.0},         {"Erdt", Filter::Erdt, 2.0},
      {"FrangiXY", Filter::FrangiXY, 0.0}, {"SatoXY", Filter::SatoXY, 2.0},
      {"ErdtXY", Filter::ErdtXY, 2.0},     {"Frangi", Filter::Frangi, 0.0},
      {"frangi", Filter::Frangi, 0.0},     {"sato", Filter::Frangi, 0.0},
      {"", Filter::Frangi, 0.0},           {"Sato ", Filter::Frangi, 0.0},
  };
  FloatImage::Pointer working = makeWorkingImage(15);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("Method text '") + c.text + "'");
    const VesselnessSettings s = settings(c.text, 2, 1.0f, 1.5f);
    const std::vector<float> expected =
        expectedMaximum(working, c.method, s, {1.0f, 1.5f}, {1, std::pow(1.5, c.power)});
    expectResponds(expected);
    EXPECT_EQ(run(working, s), expected);
  }
}

TEST(MultiscaleVesselness, EqualStdevsAndCountsBelowTwoGiveTheSingleScaleResult) {
  FloatImage::Pointer working = makeWorkingImage(16);
  for (const char* method : {"Sato", "Frangi", "Erdt"}) {
    SCOPED_TRACE(method);
    const std::vector<float> single = run(working, settings(method, 1, 1.3f, 1.3f));
    expectResponds(single);
    // Three scales between equal sigmas must collapse to the single sigma's result.
    EXPECT_EQ(run(working, settings(method, 3, 1.3f, 1.3f)), single);
    // With fewer than two scales StdevMax is not used at all.
    EXPECT_EQ(run(working, settings(method, 0, 1.3f, 5.0f)), single);
    // A negative count with a negative StdevMax still runs the one scale at StdevMin, because
    // StdevMax is never read.
    EXPECT_EQ(run(working, settings(method, -3, 1.3f, -2.0f)), single);
  }
}

// A bright round tube along z centred on a voxel: there e0 = e1 < 0 up to the eigen-solver's
// last bit, and Erdt's response must peak there, not drop to 0.
TEST(MultiscaleVesselness, ErdtPeaksOnTheCentrelineOfARoundBrightTube) {
  auto tube = FloatImage::New();
  tube->SetRegions(FloatImage::RegionType(FloatImage::SizeType{{17, 17, 6}}));
  tube->Allocate();
  float* buffer = tube->GetBufferPointer();
  for (int z = 0; z < 6; ++z)
    for (int y = 0; y < 17; ++y)
      for (int x = 0; x < 17; ++x) {
        // The cross-section is a Gaussian about (8, 8) that stays constant along z, so the axial
        // second derivative is zero and the two transverse ones are equal.
        const double r2 = (x - 8) * (x - 8) + (y - 8) * (y - 8);
        buffer[(z * 17 + y) * 17 + x] = static_cast<float>(200.0 * std::exp(-r2 / 8.0));
      }
  for (const char* method : {"Erdt", "ErdtXY"}) {
    VesselnessSettings settings;
    settings.method = method;
    // With equal sigmas the series is a single scale at 1.5, whatever the default count.
    settings.stdevMin = settings.stdevMax = 1.5f;
    const FloatImage::Pointer result = multiscaleVesselness(tube, settings);
    for (itk::IndexValueType z = 0; z < 6; ++z) {
      const float centre = result->GetPixel({{8, 8, z}});
      EXPECT_GT(centre, 0.0f) << method << " z " << z;
      for (itk::IndexValueType y = 0; y < 17; ++y)
        for (itk::IndexValueType x = 0; x < 17; ++x)
          if (x != 8 || y != 8) {
            // ASSERT ends the test at the first off-centre voxel that is not below the centre,
            // rather than reporting every voxel.
            ASSERT_LT(result->GetPixel({{x, y, z}}), centre)
                << method << " at " << x << ", " << y << ", " << z;
          }
    }
  }
}

TEST(VesselnessInfoText, ShowsMethodTextCountAndSigmasAsGiven) {
  struct Case {
    const char* method;
    int scales;
    float stdevMin, stdevMax;
    const char* expected;
  };
  // The sigmas print with six significant digits: 1.23456789 shows as 1.23457, and 12345678 as
  // 1.23457e+07. The count and method text appear unchanged, even when negative or empty.
  const Case cases[] = {
      {"Frangi", 1, 1.0f, 1.0f, "Vesselness, Method: Frangi, Scales = 1: <1, 1"},
      {"frangi", 0, 0.5f, 2.5f, "Vesselness, Method: frangi, Scales = 0: <0.5, 2.5"},
      {"Sato", -3, 1.23456789f, 12345678.0f,
       "Vesselness, Method: Sato, Scales = -3: <1.23457, 1.23457e+07"},
      {"", 4, 1.0f, 8.0f, "Vesselness, Method: , Scales = 4: <1, 8"},
  };
  for (const Case& c : cases) {
    VesselnessSettings s = settings(c.method, c.scales, c.stdevMin, c.stdevMax);
    EXPECT_EQ(vesselnessInfoText("Vesselness", s), c.expected);
  }
}

TEST(VesselnessSigmaCheck, RefusesEverySeriesWithASigmaNotAboveZero) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    int scales;
    float stdevMin, stdevMax;
    const char* refusedName; // null: accepted
  };
  // StdevMax is checked only when two or more scales are asked for. NaN and infinity are refused
  // like values not above zero. The smallest positive float is accepted, even with 100000 scales.
  const Case cases[] = {
      {1, 1.0f, 1.0f, nullptr},      {4, 1.0f, 8.0f, nullptr},
      {3, 4.0f, 1.0f, nullptr},      {1, 1.0f, -1.0f, nullptr}, // StdevMax unused
      {0, 1.0f, 0.0f, nullptr},      {-3, 2.0f, nan, nullptr},
      {1, 0.0f, 1.0f, "StdevMin"},   {4, -1.0f, 8.0f, "StdevMin"},
      {1, nan, 1.0f, "StdevMin"},    {1, inf, 1.0f, "StdevMin"},
      {-2, -0.5f, 1.0f, "StdevMin"}, {2, 1.0f, 0.0f, "StdevMax"},
      {2, 1.0f, -1.0f, "StdevMax"},  {3, 1.0f, -4.0f, "StdevMax"},
      {5, 1.0f, nan, "StdevMax"},    {2, 1.0f, inf, "StdevMax"},
      {2, 1e-30f, 1e30f, nullptr},   {100000, 1e-45f, 1e-45f, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "n " << c.scales << " min " << c.stdevMin << " max " << c.stdevMax);
    const VesselnessSettings s = settings("Sato", c.scales, c.stdevMin, c.stdevMax);
    if (c.refusedName == nullptr) {
      EXPECT_NO_THROW(checkSigmaSeries(s.stdevMin, s.stdevMax, s.scales));
      continue;
    }
    try {
      checkSigmaSeries(s.stdevMin, s.stdevMax, s.scales);
      // This line runs only if the call returned without throwing a refusal.
      ADD_FAILURE() << "accepted";
    } catch (const ToolFailure& failure) {
      const std::string message = failure.what();
      // A refusal must start with "Aborting: ", name the refused field and fit on one line.
      EXPECT_EQ(message.rfind("Aborting: ", 0), 0u) << message;
      EXPECT_NE(message.find(c.refusedName), std::string::npos) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
  }
}
