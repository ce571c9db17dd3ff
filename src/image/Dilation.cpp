#include "image/EightBitFilterTools.h"

#include "framework/Tq2Itk.h"
#include "image/EightBitFilters.h"
#include "image/FilterSettings.h"
#include "image/InfoTexts.h"

#include "itkBinaryBallStructuringElement.h"
#include "itkGrayscaleDilateImageFilter.h"

StoredImage::Pointer dilatedImage(StoredImage::Pointer image, itk::SizeValueType radius) {
  using Working = Tq2Itk<unsigned char>::WorkingImage;
  using Ball = itk::BinaryBallStructuringElement<unsigned char, 3u>;
  Ball ball;
  ball.SetRadius(radius);
  ball.CreateStructuringElement();
  auto filter = itk::GrayscaleDilateImageFilter<Working, Working, Ball>::New();
  filter->SetInput(Tq2Itk<unsigned char>::getItk(image));
  filter->SetKernel(ball);
  filter->Update();
  return Tq2Itk<unsigned char>::getTQNormalized(filter->GetOutput());
}

void Dilation::initialize() {
  createMethod("Morphological dilation");
  createParameter("Radius", "f;1.0;0.0", "");
}

bool Dilation::runMethod() {
  ImageWithInfo* input = getCurrentImage();
  if (input == nullptr)
    return false;
  const float radius = getFloatParameter("Radius");
  requireUsableRadius("Radius", radius);

  ImageWithInfo result;
  result.itkImage = dilatedImage(input->itkImage, radiusInVoxels(radius));
  result.info = radiusInfo(getObjectsName(), radius);
  appendImage(result, getObjectsName());
  return true;
}
