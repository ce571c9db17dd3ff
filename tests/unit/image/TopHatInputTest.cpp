// TopHat filters the stored 8-bit image itself; the described path filters a
// float working copy. Both must write the same image.

#include "image/TopHat.h"
#include "unit/image/RandomVolumes.h"

#include "framework/Tq2Itk.h"

#include "itkBinaryBallStructuringElement.h"
#include "itkBlackTopHatImageFilter.h"
#include "itkWhiteTopHatImageFilter.h"

#include <gtest/gtest.h>

namespace {

using FloatImage = itk::Image<float, 3u>;
using Ball = itk::BinaryBallStructuringElement<float, 3u>;

// Builds a ball kernel of the given radius, runs the chosen top-hat filter on a float copy and
// normalises the result back to the stored type. Radius 0 gives a one-voxel ball.
template <typename Filter>
StoredImage::Pointer onFloatCopy(StoredImage::Pointer image, itk::SizeValueType radius) {
  Ball ball;
  ball.SetRadius(radius);
  ball.CreateStructuringElement();
  auto filter = Filter::New();
  filter->SetInput(Tq2Itk<float>::getItk(image));
  filter->SetKernel(ball);
  filter->Update();
  return Tq2Itk<float>::getTQNormalized(filter->GetOutput());
}

// Judged by the float result each call must equal, topHatImage's second argument selects the black
// top-hat when true and the white one when false. Radii 0 to 3 include the one-voxel kernel, and
// every seed is tried with both variants.
TEST(TopHatInput, EqualsFilteringAFloatCopy) {
  for (unsigned seed = 1; seed <= 10; ++seed) {
    std::mt19937 random(seed);
    StoredImage::Pointer image = randomVolume(random);
    for (itk::SizeValueType radius : {0, 1, 2, 3}) {
      StoredImage::Pointer white =
          onFloatCopy<itk::WhiteTopHatImageFilter<FloatImage, FloatImage, Ball>>(image, radius);
      StoredImage::Pointer black =
          onFloatCopy<itk::BlackTopHatImageFilter<FloatImage, FloatImage, Ball>>(image, radius);
      EXPECT_TRUE(sameImage(topHatImage(image, false, radius), white))
          << "seed " << seed << ", radius " << radius;
      EXPECT_TRUE(sameImage(topHatImage(image, true, radius), black))
          << "seed " << seed << ", radius " << radius;
    }
  }
}

} // namespace
