#pragma once

#include "measure/RadiusGeometry.h"

#include "itkImage.h"
#include "itkLinearInterpolateImageFunction.h"

// The intensity profiles of one grey-level image, by ITK's trilinear interpolation:
// `samples` values from a point along a unit direction, at L * length / samples for
// L = 0 .. samples - 1. Each continuous index is clamped into the image, so a profile that
// leaves it goes on with the border values. Safe to use from several threads at once.
class ProfileSampler {
public:
  using FloatImage = itk::Image<float, 3u>;

  ProfileSampler(FloatImage::Pointer image, unsigned int samples, double length);

  // Writes `samples` values.
  void sample(const NodeIn3D& from, const Vector3& direction, double* profile) const;

  // An edge position in samples, in the physical units of the length.
  double toPhysical(double samples) const;

private:
  using Interpolator = itk::LinearInterpolateImageFunction<FloatImage, double>;
  Interpolator::Pointer interpolator;
  unsigned int count;
  double length;
  double last[3];
  double spacing[3];
};
