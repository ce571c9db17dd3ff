#include "image/FloodFilling.h"

#include "framework/ObTool.h"
#include "framework/Tq2Itk.h"
#include "image/FilterSettings.h"
#include "image/InfoTexts.h"

#include "itkConnectedThresholdImageFilter.h"

StoredImage::Pointer floodFilledImage(StoredImage::Pointer image, const itk::Index<3u>& seed,
                                      unsigned char lower, unsigned char upper) {
  using Working = Tq2Itk<unsigned char>::WorkingImage;
  auto fill = itk::ConnectedThresholdImageFilter<Working, Working>::New();
  fill->SetInput(Tq2Itk<unsigned char>::getItk(image));
  // ITK's flood iterator skips seeds outside the buffered region and never
  // steps out of it, so a seed off the image (an unset coordinate is -2^31)
  // simply grows nothing.
  fill->SetSeed(seed);
  fill->SetLower(lower);
  fill->SetUpper(upper);
  fill->SetReplaceValue(1);
  fill->Update();
  return Tq2Itk<unsigned char>::getTQNormalized(fill->GetOutput());
}

OB_TOOL(FloodFilling)

void FloodFilling::initialize() {
  createMethod("Region growing - bucket fill tool");
  createParameter("Fiducials", "t;current;current;all", "");
  createParameter("Min", "i;128;0;255", "");
  createParameter("Max", "i;255;0;255", "");
}

bool FloodFilling::runMethod() {
  const ImageWithInfo& input = requireCurrentImage();
  const int32_t min = getIntParameter("Min");
  const int32_t max = getIntParameter("Max");
  // Read so that it is listed and echoed like the others; the seed is always
  // the one fiducial point.
  getStringParameter("Fiducials");
  const itk::Index<3u> seed = requireCurrentFiducial();

  appendResultImage(
      floodFilledImage(input.itkImage, seed, eightBitThreshold(min), eightBitThreshold(max)),
      thresholdsInfo(getObjectsName(), min, max));
  return true;
}
