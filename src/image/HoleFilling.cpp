/*
 * Fills the holes in objects of a binary-looking image with ITK's binary fill-hole filter. The
 * object value is taken from the image's own minimum or maximum, and the filled image is appended
 * with its values unrescaled.
 */
#include "image/HoleFilling.h"

#include "framework/ObTool.h"
#include "framework/Tq2Itk.h"

#include "itkBinaryFillholeImageFilter.h"
#include "itkCastImageFilter.h"
#include "itkMinimumMaximumImageCalculator.h"

StoredImage::Pointer holeFilledImage(StoredImage::Pointer image, bool blackObjects) {
  using Working = Tq2Itk<unsigned char>::WorkingImage;
  Working::Pointer working = Tq2Itk<unsigned char>::getItk(image);
  auto range = itk::MinimumMaximumImageCalculator<Working>::New();
  range->SetImage(working);
  range->Compute();

  auto fill = itk::BinaryFillholeImageFilter<Working>::New();
  fill->SetInput(working);
  // White objects use the brightest voxel value as foreground and black objects the darkest. On a
  // constant image both are the same value: all 7 gives foreground 7.
  fill->SetForegroundValue(blackObjects ? range->GetMinimum() : range->GetMaximum());
  fill->Update();

  // The filled image keeps its own values: copied, not rescaled.
  auto copy = itk::CastImageFilter<Working, StoredImage>::New();
  copy->SetInput(fill->GetOutput());
  copy->Update();
  StoredImage::Pointer result = copy->GetOutput();
  // Detached so that the returned image no longer belongs to the local filters' pipeline.
  result->DisconnectPipeline();
  return result;
}

OB_TOOL(HoleFilling)

void HoleFilling::initialize() {
  createMethod("Fills spaces in binary objects");
  createParameter("Object", "t;White;White;Black", "");
}

bool HoleFilling::runMethod() {
  const ImageWithInfo& input = requireCurrentImage();
  // Any text other than exactly "Black" selects white objects.
  const bool blackObjects = getStringParameter("Object") == "Black";

  appendResultImage(holeFilledImage(input.itkImage, blackObjects), getObjectsName());
  return true;
}
