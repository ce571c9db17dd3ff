#pragma once

#include "framework/ImageWithInfo.h"

#include "itkIndex.h"

#include <cstdint>
#include <string>

// Refusals shared by the level-set tools, made before any filter runs.

// The largest iteration count a level-set tool accepts. A negative count
// would otherwise reach ITK as an unsigned count above 2^31 and run for days.
constexpr int32_t kMostLevelSetIterations = 1000000;

// Ends the run as a failed tool, naming the parameter, unless `count` lies in
// 0..kMostLevelSetIterations.
void requireIterationCount(const std::string& name, int32_t count);

// The range, in voxels, of a curves gradient sigma above 0 that ITK's recursive
// Gaussian computes with finite coefficients: below it every gradient is NaN,
// above it the coefficients lose their precision and are NaN at scattered
// sigmas, and the evolution then aborts inside ITK. A sigma of 0 or below is
// ITK's own error.
constexpr float kLeastCurvesSigma = 0.002f;
constexpr float kMostCurvesSigma = 5000.0f;

// Ends the run as a failed tool when a sigma above 0 lies outside that range.
void requireCurvesSigma(float sigma);

// Ends the run as a failed tool unless the fiducial point is given in full and
// lies inside the image: ITK's fast marching would silently drop a seed
// outside it and the segmentation would start from nothing.
void requireSeedInImage(const itk::Index<3u>& fiducial, const StoredImage& image);
