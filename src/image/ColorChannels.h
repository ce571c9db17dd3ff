#pragma once

#include "framework/ImageWithInfo.h"

#include <cstddef>

// Voxel-by-voxel combinations of a red, a green and a blue channel image into
// one 8-bit image. Each comes in three forms: the formula for one voxel, which
// defines the result; the same over whole buffers, faster and equal to the
// formula bit for bit; and the image computation of the tools.

struct ColorProduct {
  float gammaRed = 1.0f;
  float gammaGreen = 1.0f;
  float gammaBlue = 1.0f;
  float multiplier = 1.0f;
};

struct ColorSum {
  float weightRed = 1.0f;
  float weightGreen = 1.0f;
  float weightBlue = 1.0f;
  float bias = 0.0f;
};

// Above 255 gives 255; below 0, and NaN, give 0; the rest is truncated toward
// zero (254.99 gives 254). Real is float or double.
template <typename Real> unsigned char clampedByte(Real v) {
  if (v > Real(255))
    return 255;
  if (v >= Real(0))
    return static_cast<unsigned char>(v);
  return 0;
}

// In double precision, the factors multiplied in this order:
// ((G/255)^gG * (R/255)^gR) * (B/255)^gB * multiplier * 255. A negative gamma
// on a zero channel makes an infinite factor: 255, or NaN and so 0 when
// another factor is 0.
unsigned char colorProductVoxel(unsigned char red, unsigned char green, unsigned char blue,
                                const ColorProduct& product);

// In single precision, the terms added in this order:
// ((G*wG + R*wR) + B*wB) + bias.
unsigned char colorSumVoxel(unsigned char red, unsigned char green, unsigned char blue,
                            const ColorSum& sum);

// The formulas over buffers of `count` voxels walked with one index; `out` is
// a buffer of its own.
void colorProductBuffers(const unsigned char* red, const unsigned char* green,
                         const unsigned char* blue, unsigned char* out, size_t count,
                         const ColorProduct& product);
void colorSumBuffers(const unsigned char* red, const unsigned char* green,
                     const unsigned char* blue, unsigned char* out, size_t count,
                     const ColorSum& sum);

// A copy of the red image (values and geometry) whose voxels are replaced by
// the formula's values. The three images have the same size.
StoredImage::Pointer colorProductImage(StoredImage::Pointer red, StoredImage::Pointer green,
                                       StoredImage::Pointer blue, const ColorProduct& product);
StoredImage::Pointer colorSumImage(StoredImage::Pointer red, StoredImage::Pointer green,
                                   StoredImage::Pointer blue, const ColorSum& sum);
