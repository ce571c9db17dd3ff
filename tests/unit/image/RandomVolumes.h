#pragma once

#include "framework/ImageWithInfo.h"

#include <cstdint>
#include <random>

// A stored image of random size (6..17 voxels per axis), spacing, origin and
// voxels: noise over blocks of a few grey levels, with flat patches, so that
// filters meet edges, plateaus and extremes.
StoredImage::Pointer randomVolume(std::mt19937& random);

// Whether two stored images have the same region, geometry and voxels.
bool sameImage(const StoredImage* a, const StoredImage* b);
