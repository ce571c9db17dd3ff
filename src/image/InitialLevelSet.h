#pragma once

#include "itkImage.h"
#include "itkIndex.h"
#include "itkSize.h"

// The start of every level-set segmentation: ITK's fast marching at constant
// speed 1 from one trial node of value -initialDistance at `seed`, over an
// image of `size` with origin 0, spacing 1 and identity direction. It is
// negative inside a ball of about `initialDistance` voxels around the seed and
// rises with the distance from it.
itk::Image<float, 3u>::Pointer initialLevelSet(const itk::Size<3u>& size,
                                               const itk::Index<3u>& seed, double initialDistance);
