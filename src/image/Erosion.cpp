#include "image/EightBitFilterTools.h"

#include "image/BallMorphology.h"
#include "image/EightBitFilters.h"
#include "image/FilterSettings.h"
#include "image/InfoTexts.h"

#include "itkGrayscaleErodeImageFilter.h"

StoredImage::Pointer erodedImage(StoredImage::Pointer image, itk::SizeValueType radius) {
  return ballMorphologyImage<itk::GrayscaleErodeImageFilter>(image, radius);
}

void Erosion::initialize() {
  createMethod("Morphological erosion");
  createParameter("Radius", "f;1.0;0.0", "");
}

bool Erosion::runMethod() {
  ImageWithInfo* input = getCurrentImage();
  if (input == nullptr)
    return false;
  const float radius = getFloatParameter("Radius");
  requireUsableRadius("Radius", radius);

  ImageWithInfo result;
  result.itkImage = erodedImage(input->itkImage, radiusInVoxels(radius));
  result.info = radiusInfo(getObjectsName(), radius);
  appendImage(result, getObjectsName());
  return true;
}
