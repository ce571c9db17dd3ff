#include "image/FloatFilterTools.h"

#include "framework/Tq2Itk.h"
#include "image/FloatFilters.h"

#include "itkLaplacianImageFilter.h"

StoredImage::Pointer laplacianImage(StoredImage::Pointer image) {
  using Working = Tq2Itk<float>::WorkingImage;
  auto laplacian = itk::LaplacianImageFilter<Working, Working>::New();
  laplacian->SetInput(Tq2Itk<float>::getItk(image));
  laplacian->Update();
  return Tq2Itk<float>::getTQNormalized(laplacian->GetOutput());
}

void Laplacian::initialize() {
  createMethod("Computes image Laplacian");
}

bool Laplacian::runMethod() {
  ImageWithInfo* input = getCurrentImage();
  if (input == nullptr)
    return false;

  ImageWithInfo result;
  result.itkImage = laplacianImage(input->itkImage);
  result.info = getObjectsName();
  appendImage(result, getObjectsName());
  return true;
}
