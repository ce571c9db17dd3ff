// Dilation and erosion against the maximum and minimum over the ball taken literally,
// on every layout, thin ones included.
#include "image/Dilation.h"
#include "image/Erosion.h"

#include "framework/Tq2Itk.h"
#include "unit/image/RandomVolumes.h"

#include <gtest/gtest.h>
#include <itkBinaryBallStructuringElement.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Size = StoredImage::SizeType;

// Fills a new image in buffer order from value(k), with k running from 0 to count - 1. Callers
// draw from a shared generator, so this order fixes which voxel gets which value.
StoredImage::Pointer volumeOf(const Size& size, const std::function<unsigned char(int)>& value) {
  auto image = StoredImage::New();
  image->SetRegions(StoredImage::RegionType(size));
  image->Allocate();
  const int count = static_cast<int>(size[0] * size[1] * size[2]);
  for (int k = 0; k < count; ++k)
    image->GetBufferPointer()[k] = value(k);
  return image;
}

// The maximum (or minimum) over the voxels of ITK's ball that lie inside the image, then the
// tools' rescale.
StoredImage::Pointer literalBallExtreme(const StoredImage* image, unsigned radius, bool maximum) {
  // The ball's active elements become a list of offsets from its centre. Neighbours that fall
  // outside the image are skipped, so near a border the extreme is taken over a clipped ball.
  itk::BinaryBallStructuringElement<unsigned char, 3u> ball;
  ball.SetRadius(radius);
  ball.CreateStructuringElement();
  std::vector<itk::Offset<3u>> offsets;
  for (unsigned i = 0; i < ball.Size(); ++i)
    if (ball[i])
      offsets.push_back(ball.GetOffset(i));
  const Size size = image->GetLargestPossibleRegion().GetSize();
  auto result = Tq2Itk<unsigned char>::WorkingImage::New();
  result->SetRegions(image->GetLargestPossibleRegion());
  result->Allocate();
  for (itk::IndexValueType z = 0; z < static_cast<itk::IndexValueType>(size[2]); ++z)
    for (itk::IndexValueType y = 0; y < static_cast<itk::IndexValueType>(size[1]); ++y)
      for (itk::IndexValueType x = 0; x < static_cast<itk::IndexValueType>(size[0]); ++x) {
        const StoredImage::IndexType at = {{x, y, z}};
        // 0 and 255 are the identities of maximum and minimum over bytes, so the starting value
        // never beats a voxel inside the ball.
        int extreme = maximum ? 0 : 255;
        for (const itk::Offset<3u>& o : offsets) {
          const StoredImage::IndexType n = at + o;
          if (!image->GetLargestPossibleRegion().IsInside(n))
            continue;
          const int v = image->GetPixel(n);
          extreme = maximum ? std::max(extreme, v) : std::min(extreme, v);
        }
        result->SetPixel(at, static_cast<unsigned char>(extreme));
      }
  // The literal result goes through the same getTQNormalized stretch before comparison, so the
  // dilation and erosion outputs are expected to be stretched to 0..255 as well.
  return Tq2Itk<unsigned char>::getTQNormalized(result);
}

// Labels a failure with size, radius and input, for example "8x1x6 radius 2 noise".
std::string describe(const Size& size, unsigned radius, const char* data) {
  return std::to_string(size[0]) + "x" + std::to_string(size[1]) + "x" + std::to_string(size[2]) +
         " radius " + std::to_string(radius) + " " + data;
}

TEST(BallMorphology, MaximumAndMinimumOverTheBallOnEveryLayout) {
  // The fixed sizes set one or two axes to width 1, where the ball is cut down to a plane or a
  // line. Twelve more sizes come from a seeded draw of sides 1 to 9.
  std::vector<Size> sizes = {{{1, 8, 6}}, {{8, 1, 6}}, {{8, 6, 1}}, {{1, 1, 7}}, {{1, 7, 1}},
                             {{7, 1, 1}}, {{1, 5, 5}}, {{1, 1, 1}}, {{5, 6, 7}}};
  std::mt19937 random(11);
  std::uniform_int_distribution<unsigned> side(1, 9);
  for (int extra = 0; extra < 12; ++extra)
    sizes.push_back({{side(random), side(random), side(random)}});
  std::uniform_int_distribution<int> grey(0, 255);
  std::uniform_int_distribution<int> oneIn(0, 9);
  for (const Size& size : sizes) {
    const int count = static_cast<int>(size[0] * size[1] * size[2]);
    // Each size gets four inputs: two isolated 255 voxels (at count / 3 and at the last voxel),
    // sparse 200s on 0, sparse 0s on 220, and full-range noise. Each input is run at radii 0, 1
    // and 2.
    const struct {
      const char* name;
      StoredImage::Pointer image;
    } inputs[] = {
        {"two bright voxels",
         volumeOf(size, [&](int k) { return k == count / 3 || k == count - 1 ? 255 : 0; })},
        {"nearly empty", volumeOf(size, [&](int) { return oneIn(random) == 0 ? 200 : 0; })},
        {"nearly full", volumeOf(size, [&](int) { return oneIn(random) == 0 ? 0 : 220; })},
        {"noise", volumeOf(size, [&](int) { return grey(random); })},
    };
    for (const auto& input : inputs)
      for (unsigned radius : {0u, 1u, 2u}) {
        EXPECT_TRUE(sameImage(dilatedImage(input.image, radius),
                              literalBallExtreme(input.image, radius, true)))
            << "dilation " << describe(size, radius, input.name);
        EXPECT_TRUE(sameImage(erodedImage(input.image, radius),
                              literalBallExtreme(input.image, radius, false)))
            << "erosion " << describe(size, radius, input.name);
      }
  }
}

// The ball is the same along every axis, so laying the data out along other axes moves the
// result with it.
TEST(BallMorphology, OneVoxelWideAlongXEqualsTheSameDataInTheXYPlane) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> grey(0, 255);
  const StoredImage::Pointer thin = volumeOf({{1, 8, 6}}, [&](int) { return grey(random); });
  // (0, y, z) of the thin layout is (y, z, 0) of the flat one.
  const StoredImage::Pointer flat = volumeOf({{8, 6, 1}}, [&](int k) {
    return thin->GetPixel({{0, k % 8, k / 8}});
  });
  for (bool dilate : {true, false})
    for (unsigned radius : {1u, 2u}) {
      const StoredImage::Pointer a =
          dilate ? dilatedImage(thin, radius) : erodedImage(thin, radius);
      const StoredImage::Pointer b =
          dilate ? dilatedImage(flat, radius) : erodedImage(flat, radius);
      // nonZero guards against a vacuous pass in which both results are entirely zero.
      int differing = 0, nonZero = 0;
      for (itk::IndexValueType z = 0; z < 6; ++z)
        for (itk::IndexValueType y = 0; y < 8; ++y) {
          differing += a->GetPixel({{0, y, z}}) != b->GetPixel({{y, z, 0}});
          nonZero += a->GetPixel({{0, y, z}}) != 0;
        }
      EXPECT_EQ(differing, 0) << (dilate ? "dilation" : "erosion") << " radius " << radius;
      EXPECT_GT(nonZero, 0) << (dilate ? "dilation" : "erosion") << " radius " << radius;
    }
}

} // namespace
