/*
 * Top hat tool. runMethod reads Object and Radius and turns the radius into whole voxels.
 * topHatImage builds a ball structuring element of that radius and runs ITK's white or black top
 * hat filter directly from the stored image into a float image, which is normalized back to the
 * stored form. filtered runs one such filter and hands back its output detached.
 */
#include "image/TopHat.h"

#include "framework/ObTool.h"
#include "framework/Tq2Itk.h"
#include "image/FilterSettings.h"
#include "image/InfoTexts.h"

#include "itkBinaryBallStructuringElement.h"
#include "itkBlackTopHatImageFilter.h"
#include "itkWhiteTopHatImageFilter.h"

namespace {

using FloatImage = Tq2Itk<float>::WorkingImage;
using Ball = itk::BinaryBallStructuringElement<float, 3u>;

template <typename Filter>
FloatImage::Pointer filtered(StoredImage::Pointer image, const Ball& ball) {
  auto filter = Filter::New();
  filter->SetInput(image);
  filter->SetKernel(ball);
  filter->Update();
  FloatImage::Pointer output = filter->GetOutput();
  // Once detached, the output no longer belongs to the filter. It survives the filter's release at
  // return, and no later pipeline update can regenerate it.
  output->DisconnectPipeline();
  return output;
}

} // namespace

StoredImage::Pointer topHatImage(StoredImage::Pointer image, bool black,
                                 itk::SizeValueType radius) {
  Ball ball;
  ball.SetRadius(radius);
  // The element must be created after the radius is set; the kernel passed to the filter is this
  // finished ball.
  ball.CreateStructuringElement();
  // Opening, closing and difference of 8-bit values are exact, so the filters
  // read the stored image and give the float result a float copy would give,
  // without the copy.
  FloatImage::Pointer topHat =
      black ? filtered<itk::BlackTopHatImageFilter<StoredImage, FloatImage, Ball>>(image, ball)
            : filtered<itk::WhiteTopHatImageFilter<StoredImage, FloatImage, Ball>>(image, ball);
  return Tq2Itk<float>::getTQNormalized(topHat);
}

OB_TOOL(TopHat)

void TopHat::initialize() {
  createMethod("Top hat transform");
  createParameter("Object", "t;White;White;Black", "");
  createParameter("Radius", "f;1.0;0.0", "");
}

bool TopHat::runMethod() {
  const ImageWithInfo& input = requireCurrentImage();
  // Any Object text other than exactly Black runs the white top hat.
  const bool black = getStringParameter("Object") == "Black";
  const float radius = getFloatParameter("Radius");
  const itk::SizeValueType voxels = ballRadiusInVoxels("Radius", radius);

  appendResultImage(topHatImage(input.itkImage, black, voxels),
                    radiusInfo(getObjectsName(), radius));
  return true;
}
