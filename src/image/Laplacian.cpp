/*
 * Computes the Laplacian of the current image on a float working copy, because ITK's Laplacian
 * filter takes only floating-point images. The result is appended rescaled to 0..255.
 */
#include "image/Laplacian.h"

#include "framework/ObTool.h"
#include "framework/Tq2Itk.h"

#include "itkLaplacianImageFilter.h"

StoredImage::Pointer laplacianImage(StoredImage::Pointer image) {
  using Working = Tq2Itk<float>::WorkingImage;
  auto laplacian = itk::LaplacianImageFilter<Working, Working>::New();
  laplacian->SetInput(Tq2Itk<float>::getItk(image));
  laplacian->Update();
  // A constant image has a constant Laplacian, which the rescaling turns into all 0.
  return Tq2Itk<float>::getTQNormalized(laplacian->GetOutput());
}

OB_TOOL(Laplacian)

void Laplacian::initialize() {
  createMethod("Computes image Laplacian");
}

bool Laplacian::runMethod() {
  const ImageWithInfo& input = requireCurrentImage();
  appendResultImage(laplacianImage(input.itkImage), getObjectsName());
  return true;
}
