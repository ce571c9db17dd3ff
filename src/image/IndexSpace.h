#pragma once

#include "itkImage.h"

// Level-set pipelines run in index space and hand back results in the input's
// physical frame.

// A new image over the same voxel buffer as `image` (nothing is copied, and
// `image` keeps its own geometry), with origin 0, identity direction and the
// given spacing.
itk::Image<float, 3u>::Pointer indexSpaceView(const itk::Image<float, 3u>* image,
                                              const itk::Image<float, 3u>::SpacingType& spacing);

// Gives `result` the origin, spacing and direction of `frame`.
void placeInFrameOf(itk::Image<float, 3u>* result, const itk::Image<float, 3u>* frame);
