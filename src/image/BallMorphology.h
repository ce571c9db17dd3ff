#pragma once

#include "framework/ImageWithInfo.h"
#include "framework/Tq2Itk.h"

#include "itkBinaryBallStructuringElement.h"

// Grey-scale dilation or erosion (the ITK filter template given) of an 8-bit
// working copy with an 8-bit ball of the radius in voxels, rescaled to the
// stored form. Instantiated once per tool, each in the tool's own file.
template <template <typename, typename, typename> class Filter>
StoredImage::Pointer ballMorphologyImage(StoredImage::Pointer image, itk::SizeValueType radius) {
  using Working = Tq2Itk<unsigned char>::WorkingImage;
  using Ball = itk::BinaryBallStructuringElement<unsigned char, 3u>;
  Ball ball;
  ball.SetRadius(radius);
  ball.CreateStructuringElement();
  auto filter = Filter<Working, Working, Ball>::New();
  filter->SetInput(Tq2Itk<unsigned char>::getItk(image));
  filter->SetKernel(ball);
  filter->Update();
  return Tq2Itk<unsigned char>::getTQNormalized(filter->GetOutput());
}
