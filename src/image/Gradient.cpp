#include "image/FloatFilterTools.h"

#include "framework/Tq2Itk.h"
#include "image/FloatFilters.h"

#include "itkGradientMagnitudeImageFilter.h"

StoredImage::Pointer gradientMagnitudeImage(StoredImage::Pointer image) {
  using Working = Tq2Itk<float>::WorkingImage;
  auto gradient = itk::GradientMagnitudeImageFilter<Working, Working>::New();
  gradient->SetInput(Tq2Itk<float>::getItk(image));
  gradient->Update();
  return Tq2Itk<float>::getTQNormalized(gradient->GetOutput());
}

void Gradient::initialize() {
  createMethod("Computes magnitude of image gradient");
}

bool Gradient::runMethod() {
  ImageWithInfo* input = getCurrentImage();
  if (input == nullptr)
    return false;

  ImageWithInfo result;
  result.itkImage = gradientMagnitudeImage(input->itkImage);
  result.info = getObjectsName();
  appendImage(result, getObjectsName());
  return true;
}
