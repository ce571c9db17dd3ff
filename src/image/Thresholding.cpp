/*
 * Binarizing tool. runMethod reads Min and Max and converts each with eightBitThreshold.
 * thresholdedImage then marks the voxels between them, using ITK's binary threshold filter on an
 * 8-bit copy of the current image. The normalized result is appended with an info text that shows
 * the values as read.
 */
#include "image/Thresholding.h"

#include "framework/ObTool.h"
#include "framework/Tq2Itk.h"
#include "image/FilterSettings.h"
#include "image/InfoTexts.h"

#include "itkBinaryThresholdImageFilter.h"

StoredImage::Pointer thresholdedImage(StoredImage::Pointer image, unsigned char lower,
                                      unsigned char upper) {
  using Working = Tq2Itk<unsigned char>::WorkingImage;
  auto threshold = itk::BinaryThresholdImageFilter<Working, Working>::New();
  threshold->SetInput(Tq2Itk<unsigned char>::getItk(image));
  // Both bounds are inclusive. With Min 128 and Max 255, a voxel of 128 becomes 255 and a voxel of
  // 127 becomes 0.
  threshold->SetLowerThreshold(lower);
  threshold->SetUpperThreshold(upper);
  threshold->SetInsideValue(255);
  threshold->SetOutsideValue(0);
  threshold->Update();
  return Tq2Itk<unsigned char>::getTQNormalized(threshold->GetOutput());
}

OB_TOOL(Thresholding)

void Thresholding::initialize() {
  createMethod("Image binarization by gray-scale thresholding");
  createParameter("Min", "i;128;0;255", "");
  createParameter("Max", "i;255;0;255", "");
}

bool Thresholding::runMethod() {
  const ImageWithInfo& input = requireCurrentImage();
  const int32_t min = getIntParameter("Min");
  const int32_t max = getIntParameter("Max");

  appendResultImage(
      thresholdedImage(input.itkImage, eightBitThreshold(min), eightBitThreshold(max)),
      thresholdsInfo(getObjectsName(), min, max));
  return true;
}
