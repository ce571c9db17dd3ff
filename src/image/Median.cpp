/*
 * Median filtering tool. runMethod reads Radius and turns it into a whole-voxel radius.
 * medianImage runs ITK's median filter on an 8-bit working copy of the current image. The
 * normalized result is then appended with an info text naming the radius.
 */
#include "image/Median.h"

#include "framework/ObTool.h"
#include "framework/Tq2Itk.h"
#include "image/FilterSettings.h"
#include "image/InfoTexts.h"

#include "itkMedianImageFilter.h"

StoredImage::Pointer medianImage(StoredImage::Pointer image, itk::SizeValueType radius) {
  using Working = Tq2Itk<unsigned char>::WorkingImage;
  auto median = itk::MedianImageFilter<Working, Working>::New();
  median->SetInput(Tq2Itk<unsigned char>::getItk(image));
  // One scalar radius applies to all three axes. A radius r gives a box 2r+1 voxels wide, so r = 0
  // leaves every voxel its own value.
  median->SetRadius(radius);
  median->Update();
  return Tq2Itk<unsigned char>::getTQNormalized(median->GetOutput());
}

OB_TOOL(Median)

void Median::initialize() {
  createMethod("Median filtration");
  createParameter("Radius", "f;1.0;0.0", "");
}

bool Median::runMethod() {
  const ImageWithInfo& input = requireCurrentImage();
  const float radius = getFloatParameter("Radius");
  const itk::SizeValueType voxels = ballRadiusInVoxels("Radius", radius);

  appendResultImage(medianImage(input.itkImage, voxels), radiusInfo(getObjectsName(), radius));
  return true;
}
