#pragma once

#include "image/ImageFilters2.h"
#include "image/IndexSpace.h"
#include "image/InitialLevelSet.h"

#include "itkAtanRegularizedHeavisideStepFunction.h"
#include "itkConstrainedRegionBasedLevelSetFunctionSharedData.h"
#include "itkScalarChanAndVeseLevelSetFunction.h"
#include "itkScalarChanAndVeseLevelSetFunctionData.h"

#include <cstdint>

// The Chan-Vese pipeline that the dense and the sparse segmentation share; each
// includes this in its own file and names its filter class, so the two heavy
// instantiations compile apart.
namespace chanvese {

using Image = ImageFilters2<float>::Image;
using FunctionData = itk::ScalarChanAndVeseLevelSetFunctionData<Image, Image>;
using SharedData =
    itk::ConstrainedRegionBasedLevelSetFunctionSharedData<Image, Image, FunctionData>;
using Function = itk::ScalarChanAndVeseLevelSetFunction<Image, Image, SharedData>;

template <typename Filter>
Image::Pointer segment(Image::Pointer inputImage, itk::Index<3u> seed, uint32_t iterations,
                       double initialDistance, double rms, double epsilon, double curvatureWeight,
                       double areaWeight, double reinitializationWeight, double volumeWeight,
                       double volume, double lambda1, double lambda2) {
  auto heaviside = itk::AtanRegularizedHeavisideStepFunction<float, float>::New();
  heaviside->SetEpsilon(epsilon);

  Image::Pointer levelSet =
      initialLevelSet(inputImage->GetBufferedRegion().GetSize(), seed, initialDistance);
  // The feature keeps the image's spacing. (The filter takes the spacing of its
  // derivatives from the initial level set, whose spacing is 1.)
  Image::Pointer feature = indexSpaceView(inputImage, inputImage->GetSpacing());

  auto filter = Filter::New();
  filter->SetFunctionCount(1);
  filter->SetFeatureImage(feature);
  filter->SetLevelSet(0, levelSet);
  filter->SetNumberOfIterations(iterations);
  filter->SetMaximumRMSError(rms);
  filter->SetUseImageSpacing(true);
  filter->SetInPlace(false);

  typename Filter::FunctionType* function = filter->GetDifferenceFunction(0);
  function->SetDomainFunction(heaviside);
  function->SetCurvatureWeight(static_cast<float>(curvatureWeight));
  function->SetAreaWeight(static_cast<float>(areaWeight));
  function->SetReinitializationSmoothingWeight(static_cast<float>(reinitializationWeight));
  function->SetVolumeMatchingWeight(static_cast<float>(volumeWeight));
  function->SetVolume(static_cast<float>(volume));
  function->SetLambda1(static_cast<float>(lambda1));
  function->SetLambda2(static_cast<float>(lambda2));

  filter->Update();
  Image::Pointer labels = filter->GetOutput();
  labels->DisconnectPipeline();
  placeInFrameOf(labels, inputImage);
  return labels;
}

} // namespace chanvese
