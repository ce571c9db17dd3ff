#include "image/DirectVoxelTools.h"

#include "itkInvertIntensityImageFilter.h"

void Inversion::initialize() {
  createMethod("Computes negative - inverts image gray scale");
}

bool Inversion::runMethod() {
  ImageWithInfo* input = getCurrentImage();
  if (input == nullptr)
    return false;

  // The slot's image is the input itself: the filter writes a new image.
  auto invert = itk::InvertIntensityImageFilter<StoredImage, StoredImage>::New();
  invert->SetInput(input->itkImage);
  invert->SetMaximum(255);
  invert->Update();

  ImageWithInfo result;
  result.itkImage = invert->GetOutput();
  result.info = getObjectsName();
  appendImage(result, getObjectsName());
  return true;
}
