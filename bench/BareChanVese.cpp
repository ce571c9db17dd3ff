/*
 * Runs ITK's scalar Chan-Vese level set from one seed voxel, in a dense and a sparse variant that
 * share one template. A constant-speed fast marching pass builds the starting level set, and the
 * Chan-Vese filter evolves it against the feature image with the settings' weights. Both variants
 * return the filter's output image.
 */
#include "BareLevelSets.h"

#include "itkAtanRegularizedHeavisideStepFunction.h"
#include "itkConstrainedRegionBasedLevelSetFunctionSharedData.h"
#include "itkFastMarchingImageFilter.h"
#include "itkScalarChanAndVeseDenseLevelSetImageFilter.h"
#include "itkScalarChanAndVeseLevelSetFunction.h"
#include "itkScalarChanAndVeseLevelSetFunctionData.h"
#include "itkScalarChanAndVeseSparseLevelSetImageFilter.h"

namespace barelevelsets {

namespace {

using Data = itk::ScalarChanAndVeseLevelSetFunctionData<Image, Image>;
using Shared = itk::ConstrainedRegionBasedLevelSetFunctionSharedData<Image, Image, Data>;
using Function = itk::ScalarChanAndVeseLevelSetFunction<Image, Image, Shared>;

template <typename Filter>
Image::Pointer chanVese(Image::Pointer image, itk::Index<3u> seed, const ChanVeseSettings& s) {
  auto heaviside = itk::AtanRegularizedHeavisideStepFunction<float, float>::New();
  heaviside->SetEpsilon(s.epsilon);

  using FastMarching = itk::FastMarchingImageFilter<Image, Image>;
  // With speed 1 the arrival time grows by one per voxel of distance from the seed, so the
  // starting level set is a signed distance whose zero level surrounds the seed.
  auto fastMarching = FastMarching::New();
  auto nodes = FastMarching::NodeContainer::New();
  nodes->Initialize();
  FastMarching::NodeType node;
  node.SetIndex(seed);
  // The seed starts at minus the initial distance, so with the default of 1 the arrival time
  // crosses zero about one voxel out, and that small sphere is the starting inside region.
  node.SetValue(static_cast<float>(-static_cast<double>(s.initialDistance)));
  nodes->InsertElement(0, node);
  fastMarching->SetTrialPoints(nodes);
  fastMarching->SetSpeedConstant(1.0);
  // Fast marching has no input image, so its output takes the image's size; the filter needs the
  // level set on the same grid as the feature image.
  fastMarching->SetOutputSize(image->GetBufferedRegion().GetSize());
  fastMarching->Update();

  auto filter = Filter::New();
  // With one function, index 0 below addresses the only level set and difference function.
  filter->SetFunctionCount(1);
  filter->SetFeatureImage(image);
  filter->SetLevelSet(0, fastMarching->GetOutput());
  filter->SetNumberOfIterations(s.iterations);
  filter->SetMaximumRMSError(s.rms);
  filter->SetUseImageSpacing(true);
  // Not in place, so the filter writes a new output image instead of overwriting the fast marching
  // result it was given.
  filter->SetInPlace(false);
  filter->GetDifferenceFunction(0)->SetDomainFunction(heaviside);
  filter->GetDifferenceFunction(0)->SetCurvatureWeight(s.curvatureWeight);
  filter->GetDifferenceFunction(0)->SetAreaWeight(s.areaWeight);
  filter->GetDifferenceFunction(0)->SetReinitializationSmoothingWeight(s.reinitializationWeight);
  filter->GetDifferenceFunction(0)->SetVolumeMatchingWeight(s.volumeWeight);
  filter->GetDifferenceFunction(0)->SetVolume(s.volume);
  filter->GetDifferenceFunction(0)->SetLambda1(s.lambda1);
  filter->GetDifferenceFunction(0)->SetLambda2(s.lambda2);
  filter->Update();
  return filter->GetOutput();
}

} // namespace

Image::Pointer chanVeseDense(Image::Pointer image, itk::Index<3u> seed, const ChanVeseSettings& s) {
  return chanVese<
      itk::ScalarChanAndVeseDenseLevelSetImageFilter<Image, Image, Image, Function, Shared>>(
      image, seed, s);
}

Image::Pointer chanVeseSparse(Image::Pointer image, itk::Index<3u> seed,
                              const ChanVeseSettings& s) {
  return chanVese<itk::ScalarChanAndVeseSparseLevelSetImageFilter<Image, Image, Image, Function,
                                                                  Shared, unsigned int>>(image,
                                                                                         seed, s);
}

} // namespace barelevelsets
