/*
 * Segments from one seed with a curves level set on a speed image. The speed image comes from
 * curvature anisotropic diffusion, then Gaussian gradient magnitude, then a sigmoid. Fast marching
 * gives the starting level set, and a binary threshold turns the evolved level set into a label
 * image. The filters are first connected and then given their parameters. Nothing runs until the
 * final threshold Update pulls the whole pipeline.
 */
#include "BareLevelSets.h"

#include "itkBinaryThresholdImageFilter.h"
#include "itkCurvatureAnisotropicDiffusionImageFilter.h"
#include "itkCurvesLevelSetImageFilter.h"
#include "itkFastMarchingImageFilter.h"
#include "itkGradientMagnitudeRecursiveGaussianImageFilter.h"
#include "itkSigmoidImageFilter.h"

namespace barelevelsets {

Image::Pointer curves(Image::Pointer image, itk::Index<3u> seed, const CurvesSettings& s) {
  auto threshold = itk::BinaryThresholdImageFilter<Image, Image>::New();
  // With the defaults (lower -1000, upper 0, inside 255, outside 0), level-set values in that
  // range become 255 and all others become 0.
  threshold->SetLowerThreshold(s.thresholdLower);
  threshold->SetUpperThreshold(s.thresholdUpper);
  threshold->SetOutsideValue(s.thresholdOutside);
  threshold->SetInsideValue(s.thresholdInside);

  auto diffusion = itk::CurvatureAnisotropicDiffusionImageFilter<Image, Image>::New();
  auto gradient = itk::GradientMagnitudeRecursiveGaussianImageFilter<Image, Image>::New();
  auto sigmoid = itk::SigmoidImageFilter<Image, Image>::New();
  sigmoid->SetOutputMinimum(s.sigmoidMin);
  sigmoid->SetOutputMaximum(s.sigmoidMax);

  using FastMarching = itk::FastMarchingImageFilter<Image, Image>;
  auto fastMarching = FastMarching::New();
  auto curves = itk::CurvesLevelSetImageFilter<Image, Image, float>::New();
  curves->SetPropagationScaling(s.propagationScaling);
  curves->SetCurvatureScaling(s.curvatureScaling);
  curves->SetAdvectionScaling(s.advectionScaling);
  curves->SetMaximumRMSError(s.rms);
  curves->SetNumberOfIterations(s.iterations);

  Image::SpacingType one;
  one.Fill(1.0);
  // This changes the caller's image, so distances and the gradient sigma are measured in voxels.
  image->SetSpacing(one);

  diffusion->SetInput(image);
  gradient->SetInput(diffusion->GetOutput());
  sigmoid->SetInput(gradient->GetOutput());
  curves->SetInput(fastMarching->GetOutput());
  curves->SetFeatureImage(sigmoid->GetOutput());
  threshold->SetInput(curves->GetOutput());

  diffusion->SetTimeStep(s.smoothingTimeStep);
  diffusion->SetNumberOfIterations(s.smoothingIterations);
  diffusion->SetConductanceParameter(s.smoothingConductance);
  gradient->SetSigma(s.sigma);
  sigmoid->SetAlpha(s.alpha);
  sigmoid->SetBeta(s.beta);

  auto nodes = FastMarching::NodeContainer::New();
  nodes->Initialize();
  FastMarching::NodeType node;
  node.SetIndex(seed);
  // The seed's value of minus the initial distance puts the zero level that far from the seed,
  // since the arrival time grows one per voxel at speed 1.
  node.SetValue(static_cast<float>(-static_cast<double>(s.initialDistance)));
  nodes->InsertElement(0, node);
  fastMarching->SetTrialPoints(nodes);
  fastMarching->SetSpeedConstant(1.0);
  fastMarching->SetOutputSize(image->GetBufferedRegion().GetSize());

  // Updating the last filter runs every filter above it in order.
  threshold->Update();
  return threshold->GetOutput();
}

} // namespace barelevelsets
