#pragma once

// The level-set pipelines written as plain ITK calls, step by step, without the
// index-space handling: on an image at origin 0 with identity direction they
// must give exactly what the segmentation tools compute. The benchmark times
// them beside the tools; the tests compare with them.

#include "itkImage.h"
#include "itkIndex.h"

#include <cstdint>

namespace barelevelsets {

using Image = itk::Image<float, 3u>;

// The Chan-Vese tools' parameters, at their defaults.
struct ChanVeseSettings {
  uint32_t iterations = 50;
  float initialDistance = 1.0f;
  float rms = 0.0f;
  float epsilon = 1.0f;
  float curvatureWeight = 0.0f;
  float areaWeight = 0.0f;
  float reinitializationWeight = 0.0f;
  float volumeWeight = 0.0f;
  float volume = 0.0f;
  float lambda1 = 1.0f;
  float lambda2 = 1.0f;
};

// The curves tool's parameters, at their defaults.
struct CurvesSettings {
  float initialDistance = 1.0f;
  float propagationScaling = 1.0f;
  float sigma = 2.0f;
  float alpha = 1.0f;
  float beta = 1.0f;
  float thresholdLower = -1000.0f;
  float thresholdUpper = 0.0f;
  float thresholdOutside = 0.0f;
  float thresholdInside = 255.0f;
  float sigmoidMin = 0.0f;
  float sigmoidMax = 1.0f;
  float curvatureScaling = 1.0f;
  float advectionScaling = 1.0f;
  float rms = 0.02f;
  uint32_t iterations = 800;
  float smoothingTimeStep = 0.125f;
  uint32_t smoothingIterations = 5;
  float smoothingConductance = 9.0f;
};

// The label image of ITK's dense or sparse Chan-Vese filter.
Image::Pointer chanVeseDense(Image::Pointer image, itk::Index<3u> seed, const ChanVeseSettings& s);
Image::Pointer chanVeseSparse(Image::Pointer image, itk::Index<3u> seed, const ChanVeseSettings& s);

// The thresholded curves level set; sets the image's spacing to 1.
Image::Pointer curves(Image::Pointer image, itk::Index<3u> seed, const CurvesSettings& s);

} // namespace barelevelsets
