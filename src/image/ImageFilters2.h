#pragma once

#include "itkImage.h"
#include "itkIndex.h"

#include <cstdint>

// The level-set segmentations: each starts from a small ball of negative
// level-set values around `seed` and lets ITK evolve it over the image.
// Only the float form exists.
//
// Every pipeline runs in index space: on a view of `inputImage` with origin 0
// and identity direction, from an initial level set with origin 0, spacing 1
// and identity direction. ITK's level-set filters place the initial level set
// in the feature image by physical position, and the curves filter takes its
// advection in physical orientation, so any other origin or direction would
// misplace the start or make the front leak. The result is then given the
// input's origin, spacing and direction. `seed` must lie inside `inputImage`;
// nothing here changes `inputImage`. Errors raised by ITK pass to the caller.
template <typename T> class ImageFilters2;

template <> class ImageFilters2<float> {
public:
  using Image = itk::Image<float, 3u>;
  using ImagePointer = Image::Pointer;

  // Chan and Vese's region model, by ITK's dense filter. The result is a label
  // image: 1 where the final level set is negative, 0 elsewhere, on the input's
  // grid (its size, spacing, origin and direction).
  static ImagePointer levelSetChanVeseDense(ImagePointer inputImage, itk::Index<3u> seed,
                                            uint32_t iterations, double initialDistance, double rms,
                                            double epsilon, double curvatureWeight,
                                            double areaWeight, double reinitializationWeight,
                                            double volumeWeight, double volume, double lambda1,
                                            double lambda2);

  // The same model by ITK's sparse (narrow-band) filter.
  static ImagePointer levelSetChanVeseSparse(ImagePointer inputImage, itk::Index<3u> seed,
                                             uint32_t iterations, double initialDistance,
                                             double rms, double epsilon, double curvatureWeight,
                                             double areaWeight, double reinitializationWeight,
                                             double volumeWeight, double volume, double lambda1,
                                             double lambda2);

  // ITK's curves level set over an edge feature: the image smoothed by
  // curvature anisotropic diffusion, its recursive-Gaussian gradient magnitude,
  // mapped by a sigmoid. Everything works in voxel units. The result holds
  // `thresholdInside` where the final level set lies in [thresholdLower,
  // thresholdUpper] and `thresholdOutside` elsewhere, on the input's grid. A
  // diffusion or an edge feature that is not finite everywhere would make the
  // evolution abort inside ITK: the run ends as a failed tool before it starts.
  static ImagePointer levelSetCurves(ImagePointer inputImage, itk::Index<3u> seed,
                                     double initialDistance, double propagationScaling,
                                     double sigma, double alpha, double beta, double thresholdLower,
                                     double thresholdUpper, double thresholdOutside,
                                     double thresholdInside, double sigmoidMin, double sigmoidMax,
                                     double curvatureScaling, double advectionScaling, double rms,
                                     uint32_t iterations, double smoothingTimeStep,
                                     uint32_t smoothingIterations, double smoothingConductance);

  ImageFilters2() = delete;
};
