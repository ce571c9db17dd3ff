#include "image/EightBitFilterTools.h"

#include "image/BallMorphology.h"
#include "image/EightBitFilters.h"
#include "image/FilterSettings.h"
#include "image/InfoTexts.h"

#include "itkGrayscaleDilateImageFilter.h"

StoredImage::Pointer dilatedImage(StoredImage::Pointer image, itk::SizeValueType radius) {
  return ballMorphologyImage<itk::GrayscaleDilateImageFilter>(image, radius);
}

void Dilation::initialize() {
  createMethod("Morphological dilation");
  createParameter("Radius", "f;1.0;0.0", "");
}

bool Dilation::runMethod() {
  ImageWithInfo* input = getCurrentImage();
  if (input == nullptr)
    return false;
  const float radius = getFloatParameter("Radius");
  requireUsableRadius("Radius", radius);

  ImageWithInfo result;
  result.itkImage = dilatedImage(input->itkImage, radiusInVoxels(radius));
  result.info = radiusInfo(getObjectsName(), radius);
  appendImage(result, getObjectsName());
  return true;
}
