#pragma once

#include "framework/ImageWithInfo.h"

#include "itkIndex.h"
#include "itkIntTypes.h"

// The computations of the 8-bit filter tools: each makes an 8-bit working copy
// of a stored image, runs its ITK filter and brings the result back to the
// stored form. Except for hole filling, the result is rescaled from its
// minimum and maximum to 0..255, so a constant result becomes all 0.

// 255 where lower <= value <= upper, else 0. ITK refuses lower > upper.
StoredImage::Pointer thresholdedImage(StoredImage::Pointer image, unsigned char lower,
                                      unsigned char upper);

// The region of values in [lower, upper] that is face-connected to the seed. A
// seed outside the image, or whose own value is out of range, grows nothing.
StoredImage::Pointer floodFilledImage(StoredImage::Pointer image, const itk::Index<3u>& seed,
                                      unsigned char lower, unsigned char upper);

// Median of the (2r+1)^3 box around every voxel.
StoredImage::Pointer medianImage(StoredImage::Pointer image, itk::SizeValueType radius);

// Maximum or minimum over the ball of the radius, in voxels.
StoredImage::Pointer dilatedImage(StoredImage::Pointer image, itk::SizeValueType radius);
StoredImage::Pointer erodedImage(StoredImage::Pointer image, itk::SizeValueType radius);

// Holes of the objects of the image's maximum value (its minimum when
// blackObjects) filled with that value; not rescaled.
StoredImage::Pointer holeFilledImage(StoredImage::Pointer image, bool blackObjects);
