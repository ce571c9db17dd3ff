#include "image/FloatFilterTools.h"

#include "framework/Tq2Itk.h"
#include "image/FilterSettings.h"
#include "image/FloatFilters.h"
#include "image/InfoTexts.h"

#include "itkBinaryBallStructuringElement.h"
#include "itkBlackTopHatImageFilter.h"
#include "itkWhiteTopHatImageFilter.h"

namespace {

using Working = Tq2Itk<float>::WorkingImage;
using Ball = itk::BinaryBallStructuringElement<float, 3u>;

template <typename Filter> Working::Pointer filtered(Working::Pointer working, const Ball& ball) {
  auto filter = Filter::New();
  filter->SetInput(working);
  filter->SetKernel(ball);
  filter->Update();
  Working::Pointer output = filter->GetOutput();
  output->DisconnectPipeline();
  return output;
}

} // namespace

StoredImage::Pointer topHatImage(StoredImage::Pointer image, bool black,
                                 itk::SizeValueType radius) {
  Ball ball;
  ball.SetRadius(radius);
  ball.CreateStructuringElement();
  Working::Pointer working = Tq2Itk<float>::getItk(image);
  Working::Pointer topHat =
      black ? filtered<itk::BlackTopHatImageFilter<Working, Working, Ball>>(working, ball)
            : filtered<itk::WhiteTopHatImageFilter<Working, Working, Ball>>(working, ball);
  return Tq2Itk<float>::getTQNormalized(topHat);
}

void TopHat::initialize() {
  createMethod("Top hat transform");
  createParameter("Object", "t;White;White;Black", "");
  createParameter("Radius", "f;1.0;0.0", "");
}

bool TopHat::runMethod() {
  ImageWithInfo* input = getCurrentImage();
  if (input == nullptr)
    return false;
  const bool black = getStringParameter("Object") == "Black";
  const float radius = getFloatParameter("Radius");
  requireUsableRadius("Radius", radius);

  ImageWithInfo result;
  result.itkImage = topHatImage(input->itkImage, black, radiusInVoxels(radius));
  result.info = radiusInfo(getObjectsName(), radius);
  appendImage(result, getObjectsName());
  return true;
}
