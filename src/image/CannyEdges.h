#pragma once

#include "framework/ImageWithInfo.h"

// Canny edges of a float working copy, rescaled to 0..255. Edges start above
// cannyUpper and continue through candidates above cannyLower: the Canny
// filter's own upper and lower thresholds. The variance is in squared physical
// units.
StoredImage::Pointer cannyEdgesImage(StoredImage::Pointer image, double variance, float cannyUpper,
                                     float cannyLower);
