// GaussianLowPass and Gradient filter the stored 8-bit image itself; the
// described path filters a float working copy. Both must write the same image.

#include "image/GaussianLowPass.h"
#include "image/Gradient.h"
#include "unit/image/RandomVolumes.h"

#include "framework/Tq2Itk.h"

#include "itkDiscreteGaussianImageFilter.h"
#include "itkGradientMagnitudeImageFilter.h"

#include <gtest/gtest.h>

namespace {

using FloatImage = itk::Image<float, 3u>;

// Runs an ITK filter on a float copy of the stored image, then converts the result back with
// getTQNormalized. This is the path the library functions must match byte for byte.
template <typename Filter>
StoredImage::Pointer onFloatCopy(Filter* filter, StoredImage::Pointer image) {
  filter->SetInput(Tq2Itk<float>::getItk(image));
  filter->Update();
  return Tq2Itk<float>::getTQNormalized(filter->GetOutput());
}

// Twelve seeds with four variances each. sameImage demands equal geometry and identical bytes, so
// any difference in rounding or normalisation between the two paths fails.
TEST(SmoothingInput, GaussianEqualsFilteringAFloatCopy) {
  const double variances[] = {0.25, 1.0, 2.0, 6.25};
  for (unsigned seed = 1; seed <= 12; ++seed) {
    std::mt19937 random(seed);
    StoredImage::Pointer image = randomVolume(random);
    for (double variance : variances) {
      auto gaussian = itk::DiscreteGaussianImageFilter<FloatImage, FloatImage>::New();
      gaussian->SetVariance(variance);
      StoredImage::Pointer plain = onFloatCopy(gaussian.GetPointer(), image);
      EXPECT_TRUE(sameImage(gaussianImage(image, variance), plain))
          << "seed " << seed << ", variance " << variance;
    }
  }
}

// There is no parameter to vary here, so more seeds give the coverage. gradientMagnitudeImage must
// equal the float gradient magnitude written back the same way.
TEST(SmoothingInput, GradientEqualsFilteringAFloatCopy) {
  for (unsigned seed = 1; seed <= 24; ++seed) {
    std::mt19937 random(seed);
    StoredImage::Pointer image = randomVolume(random);
    auto gradient = itk::GradientMagnitudeImageFilter<FloatImage, FloatImage>::New();
    StoredImage::Pointer plain = onFloatCopy(gradient.GetPointer(), image);
    EXPECT_TRUE(sameImage(gradientMagnitudeImage(image), plain)) << "seed " << seed;
  }
}

} // namespace
