/*
 * Computes the color product and sum in three forms: per-voxel formulas, buffer loops that must
 * match them bit for bit, and image wrappers. The product loop swaps each pow call for a lookup in
 * a 256-entry PowerTable per channel, holding the same doubles colorProductVoxel computes. The sum
 * loop calls colorSumVoxel itself. Each image function duplicates the red image and overwrites the
 * copy's buffer over the voxel count of its largest possible region.
 */
#include "image/ColorChannels.h"

#include "itkImageDuplicator.h"

#include <cmath>

unsigned char colorProductVoxel(unsigned char red, unsigned char green, unsigned char blue,
                                const ColorProduct& product) {
  // The operand order is fixed because floating multiplication is not associative;
  // colorProductBuffers multiplies in this same order to give the same bytes. With gammas and
  // multiplier at 1, three 255s give 1*1*1*1*255 = 255.
  const double v = ((std::pow(green / 255.0, static_cast<double>(product.gammaGreen)) *
                     std::pow(red / 255.0, static_cast<double>(product.gammaRed))) *
                    std::pow(blue / 255.0, static_cast<double>(product.gammaBlue))) *
                   static_cast<double>(product.multiplier) * 255.0;
  return clampedByte(v);
}

unsigned char colorSumVoxel(unsigned char red, unsigned char green, unsigned char blue,
                            const ColorSum& sum) {
  // With weights 1 and bias 0, red 100, green 50 and blue 20 give (50 + 100) + 20 = 170. Red 200
  // and green 100 give 300, which clampedByte turns into 255.
  const float v =
      ((static_cast<float>(green) * sum.weightGreen + static_cast<float>(red) * sum.weightRed) +
       static_cast<float>(blue) * sum.weightBlue) +
      sum.bias;
  return clampedByte(v);
}

namespace {

// pow(k/255, gamma) for every channel value k: a channel has only 256 values,
// so the per-voxel powers are looked up, each the very number the formula
// computes.
struct PowerTable {
  double factor[256];
  // Entry k comes from k/255.0 in double and the gamma widened to double, exactly as in
  // colorProductVoxel. A zero channel with a negative gamma therefore also gives infinity here.
  explicit PowerTable(float gamma) {
    for (int k = 0; k < 256; ++k)
      factor[k] = std::pow(k / 255.0, static_cast<double>(gamma));
  }
};

} // namespace

void colorProductBuffers(const unsigned char* __restrict red, const unsigned char* __restrict green,
                         const unsigned char* __restrict blue, unsigned char* __restrict out,
                         size_t count, const ColorProduct& product) {
  // Three tables of 256 doubles are built on each call, 768 pow calls whatever the count, in place
  // of three per voxel.
  const PowerTable redFactor(product.gammaRed);
  const PowerTable greenFactor(product.gammaGreen);
  const PowerTable blueFactor(product.gammaBlue);
  const double multiplier = product.multiplier;
  for (size_t i = 0; i < count; ++i) {
    // Green times red, then blue, then the multiplier, then 255: the order of the voxel formula.
    const double v =
        ((greenFactor.factor[green[i]] * redFactor.factor[red[i]]) * blueFactor.factor[blue[i]]) *
        multiplier * 255.0;
    out[i] = clampedByte(v);
  }
}

void colorSumBuffers(const unsigned char* __restrict red, const unsigned char* __restrict green,
                     const unsigned char* __restrict blue, unsigned char* __restrict out,
                     size_t count, const ColorSum& sum) {
  // The formula itself, inlined: the compiler vectorises it with the same
  // single-precision operations in the same order.
  for (size_t i = 0; i < count; ++i)
    out[i] = colorSumVoxel(red[i], green[i], blue[i], sum);
}

namespace {

// The duplicate carries the red image's values and geometry; the callers then overwrite only the
// values.
StoredImage::Pointer copyOf(StoredImage::Pointer image) {
  auto duplicator = itk::ImageDuplicator<StoredImage>::New();
  duplicator->SetInputImage(image);
  duplicator->Update();
  return duplicator->GetOutput();
}

// Only the largest possible region is counted, and all four buffers are walked over this many
// voxels, so green and blue must hold at least as many.
size_t voxelCount(const StoredImage* image) {
  const StoredImage::SizeType size = image->GetLargestPossibleRegion().GetSize();
  return static_cast<size_t>(size[0]) * size[1] * size[2];
}

} // namespace

StoredImage::Pointer colorProductImage(StoredImage::Pointer red, StoredImage::Pointer green,
                                       StoredImage::Pointer blue, const ColorProduct& product) {
  StoredImage::Pointer result = copyOf(red);
  colorProductBuffers(red->GetBufferPointer(), green->GetBufferPointer(), blue->GetBufferPointer(),
                      result->GetBufferPointer(), voxelCount(result), product);
  return result;
}

StoredImage::Pointer colorSumImage(StoredImage::Pointer red, StoredImage::Pointer green,
                                   StoredImage::Pointer blue, const ColorSum& sum) {
  StoredImage::Pointer result = copyOf(red);
  colorSumBuffers(red->GetBufferPointer(), green->GetBufferPointer(), blue->GetBufferPointer(),
                  result->GetBufferPointer(), voxelCount(result), sum);
  return result;
}
