#include "framework/ObTool.h"

#include "itkInvertIntensityImageFilter.h"

OB_TOOL(Inversion)

void Inversion::initialize() {
  createMethod("Computes negative - inverts image gray scale");
}

bool Inversion::runMethod() {
  const ImageWithInfo& input = requireCurrentImage();

  // The slot's image is the input itself: the filter writes a new image.
  auto invert = itk::InvertIntensityImageFilter<StoredImage, StoredImage>::New();
  invert->SetInput(input.itkImage);
  invert->SetMaximum(255);
  invert->Update();
  appendResultImage(invert->GetOutput(), getObjectsName());
  return true;
}
