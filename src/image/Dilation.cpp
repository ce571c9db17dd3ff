/*
 * The Dilation tool and its computation: runMethod turns the Radius parameter into whole voxels
 * with ballRadiusInVoxels. dilatedImage then runs ITK's grey-scale dilation with a ball of that
 * radius through ballMorphologyImage.
 */
#include "image/Dilation.h"

#include "framework/ObTool.h"
#include "image/BallMorphology.h"
#include "image/FilterSettings.h"
#include "image/InfoTexts.h"

#include "itkGrayscaleDilateImageFilter.h"

StoredImage::Pointer dilatedImage(StoredImage::Pointer image, itk::SizeValueType radius) {
  return ballMorphologyImage<itk::GrayscaleDilateImageFilter>(image, radius);
}

OB_TOOL(Dilation)

void Dilation::initialize() {
  createMethod("Morphological dilation");
  createParameter("Radius", "f;1.0;0.0", "");
}

bool Dilation::runMethod() {
  const ImageWithInfo& input = requireCurrentImage();
  const float radius = getFloatParameter("Radius");
  // The float is truncated toward zero, so 1.9 gives a ball of radius 1; the info text still shows
  // 1.9, the value as entered.
  const itk::SizeValueType voxels = ballRadiusInVoxels("Radius", radius);

  appendResultImage(dilatedImage(input.itkImage, voxels), radiusInfo(getObjectsName(), radius));
  return true;
}
