#pragma once

#include "framework/ImageWithInfo.h"

#include "itkImage.h"

// Conversions between the stored 8-bit image form and the working images that
// tools filter (T is unsigned char or float). Every call returns a new image of
// its own, the output of one ITK filter, with the input's geometry; the input
// is never changed.
template <typename T> class Tq2Itk {
public:
  using WorkingImage = itk::Image<T, 3u>;
  using FloatImage = itk::Image<float, 3u>;

  // A working copy with the same values.
  static typename WorkingImage::Pointer getItk(StoredImage::Pointer source);

  // The working image rescaled linearly from its minimum and maximum to 0..255;
  // a constant image becomes all 0.
  static StoredImage::Pointer getTQNormalized(typename WorkingImage::Pointer source);

  // Float only: as above, the result replacing *result, and the input's minimum
  // and maximum written where the pointers are not null.
  static void getTQNormalized(StoredImage::Pointer* result, FloatImage::Pointer source,
                              float* inputMinimum, float* inputMaximum);

  // Unsigned char only: the binary image on a grid of twice the resolution, by
  // neighbour pairs (M) or by ITK's linear resampling (I).
  static StoredImage::Pointer getUpsizedBinaryM(StoredImage::Pointer image);
  static StoredImage::Pointer getUpsizedBinaryI(StoredImage::Pointer image);

  Tq2Itk() = delete;
};

template <>
void Tq2Itk<float>::getTQNormalized(StoredImage::Pointer* result, FloatImage::Pointer source,
                                    float* inputMinimum, float* inputMaximum);
template <>
StoredImage::Pointer Tq2Itk<unsigned char>::getUpsizedBinaryM(StoredImage::Pointer image);
template <>
StoredImage::Pointer Tq2Itk<unsigned char>::getUpsizedBinaryI(StoredImage::Pointer image);

extern template class Tq2Itk<unsigned char>;
extern template class Tq2Itk<float>;
