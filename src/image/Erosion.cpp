/*
 * The Erosion tool and its computation: runMethod turns the Radius parameter into whole voxels
 * with ballRadiusInVoxels. erodedImage then runs ITK's grey-scale erosion with a ball of that
 * radius through ballMorphologyImage.
 */
#include "image/Erosion.h"

#include "framework/ObTool.h"
#include "image/BallMorphology.h"
#include "image/FilterSettings.h"
#include "image/InfoTexts.h"

#include "itkGrayscaleErodeImageFilter.h"

StoredImage::Pointer erodedImage(StoredImage::Pointer image, itk::SizeValueType radius) {
  return ballMorphologyImage<itk::GrayscaleErodeImageFilter>(image, radius);
}

OB_TOOL(Erosion)

void Erosion::initialize() {
  createMethod("Morphological erosion");
  createParameter("Radius", "f;1.0;0.0", "");
}

bool Erosion::runMethod() {
  const ImageWithInfo& input = requireCurrentImage();
  const float radius = getFloatParameter("Radius");
  // Radii above -1 and below 0 pass the check and truncate to 0; 2.7 gives a ball of radius 2.
  const itk::SizeValueType voxels = ballRadiusInVoxels("Radius", radius);

  appendResultImage(erodedImage(input.itkImage, voxels), radiusInfo(getObjectsName(), radius));
  return true;
}
