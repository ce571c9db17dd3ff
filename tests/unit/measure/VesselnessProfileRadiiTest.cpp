#include "measure/RadiiEstimation.h"

#include "util/NumberFormat.h"
#include "image/SigmaSeries.h"
#include "image/itkScaffoldHessianToVesselnessFilter.h"

#include <gtest/gtest.h>
#include <itkHessianRecursiveGaussianImageFilter.h>
#include <itkSmoothingRecursiveGaussianImageFilter.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using FloatImage = RadiiEstimation::FloatImage;
using HessianImage = itk::Image<itk::SymmetricSecondRankTensor<double, 3u>, 3u>;
using Filter = itk::ScaffoldHessianToVesselnessFilter<float>;

FloatImage::Pointer makeImage(unsigned nx, unsigned ny, unsigned nz) {
  auto image = FloatImage::New();
  FloatImage::SizeType size = {{nx, ny, nz}};
  image->SetRegions(FloatImage::RegionType(size));
  image->Allocate();
  image->FillBuffer(0.0f);
  return image;
}

double model(double sigma, double p0, double p1) {
  dlib::matrix<double, 1, 1> s;
  s(0) = sigma;
  dlib::matrix<double, 2, 1> p;
  p(0) = p0;
  p(1) = p1;
  return modelVesselness(s, p);
}

// A cylinder of radius `radius` voxels along z through the centre voxel column of an
// odd-sized image, its rim covered in proportion (8 x 8 samples per voxel), 200 inside and
// 0 outside, then blurred by a Gaussian of `blur` voxels.
FloatImage::Pointer blurredTube(double radius, double blur) {
  const int n = 63, nz = 6;
  const double centre = (n - 1) / 2.0;
  FloatImage::Pointer image = makeImage(n, n, nz);
  const int sub = 8;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      int inside = 0;
      for (int j = 0; j < sub; ++j)
        for (int i = 0; i < sub; ++i) {
          const double px = x - 0.5 + (i + 0.5) / sub - centre;
          const double py = y - 0.5 + (j + 0.5) / sub - centre;
          inside += px * px + py * py <= radius * radius;
        }
      for (int z = 0; z < nz; ++z)
        image->SetPixel({{x, y, z}}, 200.0f * inside / (sub * sub));
    }
  auto smooth = itk::SmoothingRecursiveGaussianImageFilter<FloatImage, FloatImage>::New();
  smooth->SetInput(image);
  smooth->SetSigma(blur);
  smooth->Update();
  return smooth->GetOutput();
}

} // namespace

TEST(VesselnessProfileScales, DefaultSeriesInSinglePrecision) {
  const double base = sigmaSeriesBase(0.5, 2.5, 5);
  EXPECT_DOUBLE_EQ(base, std::pow(5.0, 0.25));
  const char* const expected[] = {"0.5", "0.747674", "1.11803", "1.67185", "2.5"};
  const double digits[] = {0.5, 0.747674, 1.118034, 1.671851, 2.5};
  for (unsigned i = 0; i < 5; ++i) {
    const double sigma = sigmaOfScale(0.5, base, i);
    EXPECT_EQ(formatNumber(sigma), expected[i]);
    EXPECT_NEAR(sigma, digits[i], 5e-7);
    EXPECT_EQ(static_cast<double>(static_cast<float>(sigma)), sigma) << "not single precision";
  }
  // Fewer than two scales have no ratio between them.
  EXPECT_EQ(sigmaSeriesBase(0.5, 2.5, 1), 1.0);
  EXPECT_EQ(sigmaSeriesBase(0.5, 2.5, 0), 1.0);
}

TEST(VesselnessProfileNodeVoxel, RoundsPerAxisByAddingHalfAndTruncating) {
  struct Case {
    double x, y, z;
    double sx, sy, sz;
    bool valid;
    itk::IndexValueType ix, iy, iz;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {2.5, -0.7, 0.0, 1, 1, 1, true, 3, 0, 0},
      {2.49, 1.5, -1.0, 1, 1, 1, true, 2, 2, 0}, // -0.5 truncates to 0
      {-1.6, 3.0, 7.4, 1, 1, 1, true, -1, 3, 7},
      {1.2, 1.2, 1.2, 0.5, 2.0, 0.4, true, 2, 1, 3},
      {nan, 0, 0, 1, 1, 1, false, 0, 0, 0},
      {0, 1e300, 0, 1, 1, 1, false, 0, 0, 0},
      {0, 0, -std::numeric_limits<double>::infinity(), 1, 1, 1, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.z);
    FloatImage::SpacingType spacing;
    spacing[0] = c.sx;
    spacing[1] = c.sy;
    spacing[2] = c.sz;
    itk::Index<3> voxel = {{0, 0, 0}};
    ASSERT_EQ(RadiiEstimation::nodeVoxel(c.x, c.y, c.z, spacing, &voxel), c.valid);
    if (c.valid) {
      EXPECT_EQ(voxel[0], c.ix);
      EXPECT_EQ(voxel[1], c.iy);
      EXPECT_EQ(voxel[2], c.iz);
    }
  }
}

TEST(VesselnessProfileRun, PeakAndRunOnHandMadeRows) {
  struct Case {
    std::vector<float> row;
    unsigned peak, first, last;
    double max;
  };
  const Case cases[] = {
      {{1, 4, 6, 4, 1}, 2, 0, 4, 6},
      {{9, 1, 5, 2, 0}, 0, 0, 1, 9}, // the run stops where the row rises again
      {{0, 1, 5, 3, 9}, 4, 3, 4, 9},
      {{7, 1, 3, 2, 7}, 0, 0, 1, 7}, // the first of equal maxima is the peak
      {{2, 6, 6, 1}, 1, 0, 3, 6},    // equal neighbours continue the run
      {{9, 9, 1, 5, 0}, 0, 0, 2, 9},
      {{3, 2, 4, 1}, 2, 1, 3, 4},
      {{1, 2, 3, 4, 5}, 4, 0, 4, 5}, // rising throughout
      {{5, 4, 3}, 0, 0, 2, 5},
      {{0, 0, 0}, 0, 0, 2, 0}, // nothing positive: peak 0, max 0
      {{-1, -3, -2}, 0, 0, 1, 0},
      {{-4, -1, -3}, 0, 0, 0, 0}, // the peak stays at 0 though -1 is larger
      {{5}, 0, 0, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.row));
    const RadiiEstimation::ProfileRun run =
        RadiiEstimation::vesselnessProfileRun(c.row.data(), static_cast<unsigned>(c.row.size()));
    EXPECT_EQ(run.peak, c.peak);
    EXPECT_EQ(run.first, c.first);
    EXPECT_EQ(run.last, c.last);
    EXPECT_EQ(run.max, c.max);
  }
}

// Runs of fewer than three samples are not fitted: the radius is the peak's sigma, in
// double precision.
TEST(VesselnessProfileRadius, ShortRunsGiveThePeakSigma) {
  struct Case {
    std::vector<float> row;
    double stdevMin, stdevMax;
    double expected;
  };
  const Case cases[] = {
      {{9, 1, 5, 2, 0}, 1.0, 16.0, 1.0},
      {{0, 1, 5, 3, 9}, 1.0, 16.0, 16.0}, // the last scale, StdevMax
      {{7, 1, 3, 2, 7}, 1.0, 16.0, 1.0},
      {{1, 2}, 1.0, 3.0, 3.0}, // two rising samples
      {{2, 1}, 1.0, 3.0, 1.0},
      {{5}, 0.8, 3.0, 0.8}, // one scale: StdevMin
      {{-5}, 0.8, 3.0, 0.8},
      {{}, 0.8, 3.0, 0.8}, // no scale: StdevMin
      {{5, 1, 9}, 0.3, 0.7, 0.3 * (0.7 / 0.3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.row));
    const unsigned scales = static_cast<unsigned>(c.row.size());
    const double base = sigmaSeriesBase(c.stdevMin, c.stdevMax, scales);
    EXPECT_DOUBLE_EQ(
        RadiiEstimation::radiusFromVesselnessProfile(c.row.data(), c.stdevMin, base, scales, 2.0),
        c.expected);
  }
  // 0.3 * b^2 is not rounded to single precision as the sigmas are.
  const float row[] = {5, 1, 9};
  const double base = sigmaSeriesBase(0.3, 0.7, 3);
  const double radius = RadiiEstimation::radiusFromVesselnessProfile(row, 0.3, base, 3, 2.0);
  EXPECT_EQ(radius, 0.3 * std::pow(base, 2.0));
  EXPECT_NE(radius, sigmaOfScale(0.3, base, 2));
}

TEST(VesselnessProfileRadius, RowWithoutPositiveResponseKeepsStdevMin) {
  // Peak 0 and start amplitude 0: the model is 0 everywhere and the fit cannot move.
  const std::vector<float> row(6, 0.0f);
  const double base = sigmaSeriesBase(0.7, 5.0, 6);
  EXPECT_EQ(RadiiEstimation::radiusFromVesselnessProfile(row.data(), 0.7, base, 6, 2.0), 0.7);
}

TEST(VesselnessProfileModel, ValuesSymmetryAndResidual) {
  struct Case {
    double sigma, p0, p1, power, expected;
  };
  // Worked out independently from the model's formula.
  const Case cases[] = {
      {2.0, 3.0, 2.5, 2.0, 0.7071116009884962},
      {1.5, 10.0, 4.0, 3.0, 1.010343057728166},
      {0.7, -2.0, -1.0, 2.0, 0.4846713268639669},
  };
  for (const Case& c : cases) {
    modelVesselnessPower = c.power;
    EXPECT_NEAR(model(c.sigma, c.p0, c.p1), c.expected, 1e-14 * c.expected);
    EXPECT_EQ(model(c.sigma, -c.p0, -c.p1), model(c.sigma, c.p0, c.p1));
    std::pair<dlib::matrix<double, 1, 1>, double> sample;
    sample.first(0) = c.sigma;
    sample.second = 0.25;
    dlib::matrix<double, 2, 1> p;
    p(0) = c.p0;
    p(1) = c.p1;
    EXPECT_EQ(residualVesselness(sample, p), modelVesselness(sample.first, p) - 0.25);
  }
}

// Rows made by the model itself must give back its radius, whatever the start.
TEST(VesselnessProfileRadius, FitRecoversTheModelRadius) {
  const unsigned scales = 8;
  const double stdevMin = 0.5, stdevMax = 6.0;
  const double base = sigmaSeriesBase(stdevMin, stdevMax, scales);
  for (double power : {2.0, 3.0, 1.0}) {
    for (double radius : {1.2, 2.0, 3.0, 4.5}) {
      SCOPED_TRACE(testing::Message() << "power " << power << " radius " << radius);
      modelVesselnessPower = power;
      std::vector<float> row;
      for (unsigned i = 0; i < scales; ++i)
        row.push_back(static_cast<float>(model(sigmaOfScale(stdevMin, base, i), 40.0, radius)));
      modelVesselnessPower = 0.0; // the fit must set the power itself
      const double fitted =
          RadiiEstimation::radiusFromVesselnessProfile(row.data(), stdevMin, base, scales, power);
      EXPECT_NEAR(fitted, radius, 1e-3 * radius);
      EXPECT_EQ(modelVesselnessPower, power);
    }
  }
}

// The table's rows are fitted side by side; each radius must be the one the row gives on
// its own.
TEST(VesselnessProfileMatching, RadiiOfATableEqualOneRowAtATime) {
  const unsigned scales = 6, count = 400;
  const double stdevMin = 0.5, stdevMax = 4.0, power = 2.0;
  const double base = sigmaSeriesBase(stdevMin, stdevMax, scales);
  std::mt19937 random(4242);
  std::uniform_real_distribution<double> amplitude(1.0, 100.0), radius(0.3, 6.0), noise(-1, 1);
  std::vector<float> table;
  for (unsigned n = 0; n < count; ++n) {
    // Model profiles with noise, and now and then plain noise, for every kind of run.
    const bool modelled = n % 5 != 0;
    modelVesselnessPower = power;
    const double p0 = amplitude(random), p1 = radius(random);
    for (unsigned i = 0; i < scales; ++i) {
      const double sigma = sigmaOfScale(stdevMin, base, i);
      const double v =
          modelled ? model(sigma, p0, p1) * (1.0 + 0.1 * noise(random)) : 10.0 * noise(random);
      table.push_back(static_cast<float>(v));
    }
  }
  std::vector<double> radii(count, -1.0);
  RadiiEstimation::radiiFromVesselnessProfiles(radii.data(), table.data(), count, stdevMin,
                                               stdevMax, scales, power);
  for (unsigned n = 0; n < count; ++n)
    EXPECT_EQ(radii[n], RadiiEstimation::radiusFromVesselnessProfile(table.data() + n * scales,
                                                                     stdevMin, base, scales, power))
        << "row " << n;
}

// The responses come from the filter's per-voxel function; they must equal what the
// filter gives when it is updated over the single voxel of each node.
TEST(VesselnessProfileResponses, EqualOneVoxelFilterUpdates) {
  FloatImage::Pointer image = makeImage(20, 18, 16);
  std::mt19937 random(31337);
  std::uniform_real_distribution<float> value(0.0f, 255.0f);
  float* buffer = image->GetBufferPointer();
  for (std::size_t k = 0; k < 20 * 18 * 16; ++k)
    buffer[k] = value(random);
  std::vector<itk::Index<3>> nodes;
  for (int n = 0; n < 150; ++n)
    nodes.push_back({{std::uniform_int_distribution<int>(0, 19)(random),
                      std::uniform_int_distribution<int>(0, 17)(random),
                      std::uniform_int_distribution<int>(0, 15)(random)}});
  const unsigned count = static_cast<unsigned>(nodes.size());
  const unsigned scales = 4;
  const double stdevMin = 0.7, stdevMax = 3.0, power = 2.0;
  const std::vector<float> table = RadiiEstimation::vesselnessProfileResponses(
      image, nodes.data(), count, stdevMin, stdevMax, scales, power);
  ASSERT_EQ(table.size(), count * scales);

  auto hessian = itk::HessianRecursiveGaussianImageFilter<FloatImage, HessianImage>::New();
  hessian->SetInput(image);
  auto sato = Filter::New();
  sato->SetParam1(0.5);
  sato->SetParam2(2.0);
  sato->SetMethod(Filter::Sato);
  const double base = sigmaSeriesBase(stdevMin, stdevMax, scales);
  int positive = 0;
  for (unsigned i = 0; i < scales; ++i) {
    const double sigma = sigmaOfScale(stdevMin, base, i);
    hessian->SetSigma(sigma);
    hessian->Update();
    for (unsigned n = 0; n < count; ++n) {
      FloatImage::SizeType one = {{1, 1, 1}};
      sato->GetOutput()->SetRequestedRegion(FloatImage::RegionType(nodes[n], one));
      sato->SetInput(hessian->GetOutput());
      sato->Update();
      ASSERT_EQ(sato->GetOutput()->GetBufferedRegion().GetNumberOfPixels(), 1u);
      const float v = sato->GetOutput()->GetPixel(nodes[n]);
      const float expected = static_cast<float>(std::pow(sigma, power) * v);
      EXPECT_EQ(table[n * scales + i], expected) << "node " << n << " scale " << i;
      positive += expected > 0.0f;
    }
  }
  EXPECT_GT(positive, 50) << "too few responses to compare";
}

TEST(VesselnessProfileMatching, NodeOutsideTheImageIsRefused) {
  FloatImage::Pointer image = makeImage(6, 6, 6);
  for (itk::Index<3> outside :
       {itk::Index<3>{{-1, 0, 0}}, itk::Index<3>{{0, 6, 0}}, itk::Index<3>{{0, 0, 100}}}) {
    const itk::Index<3> nodes[] = {{{2, 2, 2}}, outside};
    double radii[2] = {0, 0};
    EXPECT_THROW(
        RadiiEstimation::vesselnessProfileMatching(radii, image, nodes, 2, 0.5, 2.5, 5, 2.0),
        itk::ExceptionObject);
  }
}

// Blurred bright cylinders of radius 2, 3 and 4 voxels (blur 1 voxel), scales 0.5 to 6 in
// eight steps, power 2. Measured at the centre line:
//   radius 2: 1.9217 (-3.9 %), radius 3: 2.7681 (-7.7 %), radius 4: 3.7638 (-5.9 %).
// Without the blur (rim coverage only) the errors are -2.4 %, -1.4 % and -0.5 %.
TEST(VesselnessProfileMatching, RecoversTheRadiusOfBlurredTubes) {
  for (double radius : {2.0, 3.0, 4.0}) {
    SCOPED_TRACE(testing::Message() << "radius " << radius);
    FloatImage::Pointer image = blurredTube(radius, 1.0);
    const itk::Index<3> nodes[] = {{{31, 31, 1}}, {{31, 31, 3}}, {{31, 31, 4}}};
    double radii[3] = {0, 0, 0};
    RadiiEstimation::vesselnessProfileMatching(radii, image, nodes, 3, 0.5, 6.0, 8, 2.0);
    for (double r : radii)
      EXPECT_NEAR(r, radius, 0.1 * radius);
    // Along a straight tube every node sees the same profile.
    EXPECT_EQ(radii[0], radii[1]);
    EXPECT_EQ(radii[1], radii[2]);
  }
}
