/*
 * Segments the image from a seed with ITK's curves level set, in index space. The input is viewed
 * with origin 0 and unit spacing, smoothed by anisotropic diffusion, reduced to a
 * recursive-Gaussian gradient magnitude and mapped by a sigmoid to form the edge feature. Fast
 * marching around the seed gives the initial level set, and the evolved level set is thresholded
 * into inside and outside values. The diffusion and sigmoid stages are updated and checked for
 * non-finite voxels before the evolution runs. The result then gets the input's origin, spacing
 * and direction.
 */
#include "image/ImageFilters2.h"

#include "framework/ToolFailure.h"
#include "image/IndexSpace.h"
#include "image/InitialLevelSet.h"

#include "itkBinaryThresholdImageFilter.h"
#include "itkCurvatureAnisotropicDiffusionImageFilter.h"
#include "itkCurvesLevelSetImageFilter.h"
#include "itkGradientMagnitudeRecursiveGaussianImageFilter.h"
#include "itkSigmoidImageFilter.h"

#include <algorithm>
#include <cmath>

namespace {

// Scans the whole pixel container, not just a region. An empty container counts as all finite.
bool allFinite(const itk::Image<float, 3u>* image) {
  const float* voxel = image->GetBufferPointer();
  const float* const end = voxel + image->GetPixelContainer()->Size();
  return std::all_of(voxel, end, [](float v) { return std::isfinite(v); });
}

} // namespace

ImageFilters2<float>::ImagePointer ImageFilters2<float>::levelSetCurves(
    ImagePointer inputImage, itk::Index<3u> seed, double initialDistance, double propagationScaling,
    double sigma, double alpha, double beta, double thresholdLower, double thresholdUpper,
    double thresholdOutside, double thresholdInside, double sigmoidMin, double sigmoidMax,
    double curvatureScaling, double advectionScaling, double rms, uint32_t iterations,
    double smoothingTimeStep, uint32_t smoothingIterations, double smoothingConductance) {
  // Every threshold and value is narrowed to float to match the pixel type. The defaults -1000 and
  // 0 select the negative interior of the final level set.
  auto threshold = itk::BinaryThresholdImageFilter<Image, Image>::New();
  threshold->SetLowerThreshold(static_cast<float>(thresholdLower));
  threshold->SetUpperThreshold(static_cast<float>(thresholdUpper));
  threshold->SetOutsideValue(static_cast<float>(thresholdOutside));
  threshold->SetInsideValue(static_cast<float>(thresholdInside));

  auto diffusion = itk::CurvatureAnisotropicDiffusionImageFilter<Image, Image>::New();
  auto gradient = itk::GradientMagnitudeRecursiveGaussianImageFilter<Image, Image>::New();
  auto sigmoid = itk::SigmoidImageFilter<Image, Image>::New();
  sigmoid->SetOutputMinimum(static_cast<float>(sigmoidMin));
  sigmoid->SetOutputMaximum(static_cast<float>(sigmoidMax));

  auto curves = itk::CurvesLevelSetImageFilter<Image, Image, float>::New();
  curves->SetPropagationScaling(static_cast<float>(propagationScaling));
  curves->SetCurvatureScaling(static_cast<float>(curvatureScaling));
  curves->SetAdvectionScaling(static_cast<float>(advectionScaling));
  curves->SetMaximumRMSError(rms);
  curves->SetNumberOfIterations(iterations);

  // Spacing 1 makes sigma, the diffusion and the evolution work in voxels.
  Image::SpacingType voxelUnits;
  voxelUnits.Fill(1.0);
  Image::Pointer working = indexSpaceView(inputImage, voxelUnits);

  diffusion->SetInput(working);
  gradient->SetInput(diffusion->GetOutput());
  sigmoid->SetInput(gradient->GetOutput());
  curves->SetFeatureImage(sigmoid->GetOutput());
  threshold->SetInput(curves->GetOutput());

  diffusion->SetTimeStep(smoothingTimeStep);
  diffusion->SetNumberOfIterations(smoothingIterations);
  diffusion->SetConductanceParameter(smoothingConductance);
  gradient->SetSigma(sigma);
  sigmoid->SetAlpha(alpha);
  sigmoid->SetBeta(beta);

  // Uses the input's buffered size, so the initial level set matches the working view voxel for
  // voxel, with origin 0 and identity direction as well.
  curves->SetInput(
      initialLevelSet(inputImage->GetBufferedRegion().GetSize(), seed, initialDistance));

  // The evolution's curvature term asserts that its values are finite and aborts the
  // process otherwise; these stages are computed for it anyway.
  diffusion->Update();
  // Each stage is updated and checked on its own, so a non-finite diffusion is reported before the
  // edge feature is computed from it.
  if (!allFinite(diffusion->GetOutput()))
    throw ToolFailure("Aborting: The anisotropic diffusion overflows with this "
                      "SmoothingTimeStep and SmoothingIterations");
  sigmoid->Update();
  if (!allFinite(sigmoid->GetOutput()))
    throw ToolFailure("Aborting: The edge feature is not finite with these Sigma, Alpha, "
                      "Beta, SigmoidMin and SigmoidMax");

  // Updating the threshold runs the curves evolution itself, after both checks have passed.
  threshold->Update();
  Image::Pointer result = threshold->GetOutput();
  result->DisconnectPipeline();
  // Restores the physical frame that the index-space view replaced; the voxel grid stays the same.
  placeInFrameOf(result, inputImage);
  return result;
}
