#pragma once

#include "framework/ImageWithInfo.h"

#include "itkIntTypes.h"

// The computations of the float filter tools: each runs its ITK filter on the
// stored image's values as floats and rescales the float result from its
// minimum and maximum to 0..255, so a constant result becomes all 0. Where
// ITK's filter accepts 8-bit input it converts the voxels itself; the
// Laplacian and Canny filters take only floating-point images and get a float
// working copy. Gaussian variances are in squared physical units (the filters
// use the voxel spacing); the top-hat ball is measured in voxels.

StoredImage::Pointer gaussianImage(StoredImage::Pointer image, double variance);

StoredImage::Pointer gradientMagnitudeImage(StoredImage::Pointer image);

StoredImage::Pointer laplacianImage(StoredImage::Pointer image);

// Edges start above cannyUpper and continue through candidates above
// cannyLower: the Canny filter's own upper and lower thresholds.
StoredImage::Pointer cannyEdgesImage(StoredImage::Pointer image, double variance, float cannyUpper,
                                     float cannyLower);

// The image minus its opening by the ball (white), or its closing minus the
// image (black).
StoredImage::Pointer topHatImage(StoredImage::Pointer image, bool black, itk::SizeValueType radius);
