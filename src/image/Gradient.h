#pragma once

#include "framework/ImageWithInfo.h"

// Gradient magnitude of the voxels as floats (the filter uses the voxel
// spacing), rescaled from its minimum and maximum to 0..255.
StoredImage::Pointer gradientMagnitudeImage(StoredImage::Pointer image);
