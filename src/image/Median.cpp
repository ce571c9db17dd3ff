#include "image/EightBitFilterTools.h"

#include "framework/Tq2Itk.h"
#include "image/EightBitFilters.h"
#include "image/FilterSettings.h"
#include "image/InfoTexts.h"

#include "itkMedianImageFilter.h"

StoredImage::Pointer medianImage(StoredImage::Pointer image, itk::SizeValueType radius) {
  using Working = Tq2Itk<unsigned char>::WorkingImage;
  auto median = itk::MedianImageFilter<Working, Working>::New();
  median->SetInput(Tq2Itk<unsigned char>::getItk(image));
  median->SetRadius(radius);
  median->Update();
  return Tq2Itk<unsigned char>::getTQNormalized(median->GetOutput());
}

void Median::initialize() {
  createMethod("Median filtration");
  createParameter("Radius", "f;1.0;0.0", "");
}

bool Median::runMethod() {
  ImageWithInfo* input = getCurrentImage();
  if (input == nullptr)
    return false;
  const float radius = getFloatParameter("Radius");
  requireUsableRadius("Radius", radius);

  ImageWithInfo result;
  result.itkImage = medianImage(input->itkImage, radiusInVoxels(radius));
  result.info = radiusInfo(getObjectsName(), radius);
  appendImage(result, getObjectsName());
  return true;
}
