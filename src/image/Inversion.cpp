#include "framework/ObTool.h"

#include "itkInvertIntensityImageFilter.h"

namespace {

// 255 minus every voxel, in a new image: the slot's image stays as it is.
StoredImage::Pointer invertedImage(StoredImage::Pointer image) {
  auto invert = itk::InvertIntensityImageFilter<StoredImage, StoredImage>::New();
  invert->SetInput(image);
  invert->SetMaximum(255);
  invert->Update();
  return invert->GetOutput();
}

} // namespace

OB_TOOL(Inversion)

void Inversion::initialize() {
  createMethod("Computes negative - inverts image gray scale");
}

bool Inversion::runMethod() {
  const ImageWithInfo& input = requireCurrentImage();
  appendResultImage(invertedImage(input.itkImage), getObjectsName());
  return true;
}
