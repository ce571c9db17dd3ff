// Every tool computation reads the slot's image and must leave it as it was;
// its result is a new image on the input's grid.

#include "image/CannyEdges.h"
#include "image/ColorChannels.h"
#include "image/Dilation.h"
#include "image/Erosion.h"
#include "image/FloodFilling.h"
#include "image/GaussianLowPass.h"
#include "image/Gradient.h"
#include "image/HoleFilling.h"
#include "image/Laplacian.h"
#include "image/Median.h"
#include "image/Thresholding.h"
#include "image/TopHat.h"
#include "unit/image/RandomVolumes.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Makes a deep copy with the same information and region. It serves as the reference the input
// must still equal after the computation has run.
StoredImage::Pointer copyOf(const StoredImage* image) {
  auto copy = StoredImage::New();
  copy->CopyInformation(image);
  copy->SetRegions(image->GetLargestPossibleRegion());
  copy->Allocate();
  std::copy(image->GetBufferPointer(),
            image->GetBufferPointer() + image->GetPixelContainer()->Size(),
            copy->GetBufferPointer());
  return copy;
}

// Each computation runs on a fresh random volume with small fixed parameters; the flood fill is
// seeded at voxel (2, 2, 2).
TEST(ImageComputations, LeaveTheirInputAndKeepItsGrid) {
  const struct {
    const char* name;
    std::function<StoredImage::Pointer(StoredImage::Pointer)> compute;
  } computations[] = {
      {"threshold", [](StoredImage::Pointer i) { return thresholdedImage(i, 100, 200); }},
      {"flood fill",
       [](StoredImage::Pointer i) {
         return floodFilledImage(i, {{2, 2, 2}}, 0, 255);
       }},
      {"median", [](StoredImage::Pointer i) { return medianImage(i, 1); }},
      {"dilation", [](StoredImage::Pointer i) { return dilatedImage(i, 1); }},
      {"erosion", [](StoredImage::Pointer i) { return erodedImage(i, 1); }},
      {"hole filling", [](StoredImage::Pointer i) { return holeFilledImage(i, false); }},
      {"gaussian", [](StoredImage::Pointer i) { return gaussianImage(i, 1.0); }},
      {"gradient", [](StoredImage::Pointer i) { return gradientMagnitudeImage(i); }},
      {"laplacian", [](StoredImage::Pointer i) { return laplacianImage(i); }},
      {"canny", [](StoredImage::Pointer i) { return cannyEdgesImage(i, 1.0, 1.0f, 254.0f); }},
      {"white top-hat", [](StoredImage::Pointer i) { return topHatImage(i, false, 1); }},
      {"black top-hat", [](StoredImage::Pointer i) { return topHatImage(i, true, 1); }},
      {"colour product",
       [](StoredImage::Pointer i) { return colorProductImage(i, i, i, ColorProduct()); }},
      {"colour sum", [](StoredImage::Pointer i) { return colorSumImage(i, i, i, ColorSum()); }},
  };
  std::mt19937 random(3);
  for (const auto& computation : computations) {
    StoredImage::Pointer input = randomVolume(random);
    StoredImage::Pointer before = copyOf(input);
    StoredImage::Pointer result = computation.compute(input);
    EXPECT_TRUE(sameImage(input, before)) << computation.name;
    // Both the image object and its buffer must differ from the input's, so a result that shared
    // the input's pixels would fail here.
    ASSERT_NE(result.GetPointer(), input.GetPointer()) << computation.name;
    EXPECT_NE(result->GetBufferPointer(), input->GetBufferPointer()) << computation.name;
    EXPECT_EQ(result->GetLargestPossibleRegion(), input->GetLargestPossibleRegion())
        << computation.name;
    EXPECT_EQ(result->GetSpacing(), input->GetSpacing()) << computation.name;
    EXPECT_EQ(result->GetOrigin(), input->GetOrigin()) << computation.name;
  }
}

} // namespace
