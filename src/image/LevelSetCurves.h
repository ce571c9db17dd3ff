#pragma once

#include "framework/ImageWithInfo.h"

#include "itkIndex.h"

#include <cstdint>

// The LevelSetCurves tool's parameters, in the order in which it reads them.
struct CurvesParameters {
  float initialDistance;
  float propagationScaling;
  float sigma;
  float alpha;
  float beta;
  float thresholdLower;
  float thresholdUpper;
  float thresholdOutside;
  float thresholdInside;
  float sigmoidMin;
  float sigmoidMax;
  float curvatureScaling;
  float advectionScaling;
  float rms;
  int32_t iterations;
  float smoothingTimeStep;
  int32_t smoothingIterations;
  float smoothingConductance;
};

// The stored image segmented from `seed`, which must lie inside it, with
// iteration counts of 0 or more: the thresholded final level set rescaled to
// 0..255 (all 0 when constant). It has the image's size, origin, spacing and
// direction.
StoredImage::Pointer curvesImage(StoredImage::Pointer image, const itk::Index<3u>& seed,
                                 const CurvesParameters& p);
