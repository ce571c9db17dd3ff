#include "image/Gradient.h"

#include "framework/ObTool.h"
#include "framework/Tq2Itk.h"

#include "itkGradientMagnitudeImageFilter.h"

StoredImage::Pointer gradientMagnitudeImage(StoredImage::Pointer image) {
  // The filter reads the 8-bit voxels as floats itself, exactly as it would
  // read a float copy, and spares the copy.
  using FloatImage = Tq2Itk<float>::WorkingImage;
  auto gradient = itk::GradientMagnitudeImageFilter<StoredImage, FloatImage>::New();
  gradient->SetInput(image);
  gradient->Update();
  return Tq2Itk<float>::getTQNormalized(gradient->GetOutput());
}

OB_TOOL(Gradient)

void Gradient::initialize() {
  createMethod("Computes magnitude of image gradient");
}

bool Gradient::runMethod() {
  const ImageWithInfo& input = requireCurrentImage();
  appendResultImage(gradientMagnitudeImage(input.itkImage), getObjectsName());
  return true;
}
