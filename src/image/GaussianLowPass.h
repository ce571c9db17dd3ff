#pragma once

#include "framework/ImageWithInfo.h"

// Discrete Gaussian smoothing of the voxels as floats, with the variance in
// squared physical units, rescaled from its minimum and maximum to 0..255.
StoredImage::Pointer gaussianImage(StoredImage::Pointer image, double variance);
