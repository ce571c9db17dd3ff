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
  using FilterType = Filter<Working, Working, Ball>;
  auto filter = FilterType::New();
  filter->SetInput(Tq2Itk<unsigned char>::getItk(image));
  filter->SetKernel(ball);
  // ITK's moving-histogram algorithm, chosen by SetKernel, is wrong on an image one voxel wide
  // along x (its first axis); the basic one takes the ball's extreme there. Elsewhere the
  // histogram is right, and faster.
  if (image->GetLargestPossibleRegion().GetSize(0) == 1)
    filter->SetAlgorithm(FilterType::BASIC);
  filter->Update();
  return Tq2Itk<unsigned char>::getTQNormalized(filter->GetOutput());
}
