#include "image/IndexSpace.h"

itk::Image<float, 3u>::Pointer indexSpaceView(const itk::Image<float, 3u>* image,
                                              const itk::Image<float, 3u>::SpacingType& spacing) {
  using Image = itk::Image<float, 3u>;
  auto view = Image::New();
  view->SetRegions(image->GetLargestPossibleRegion());
  view->SetBufferedRegion(image->GetBufferedRegion());
  // The filters only read their inputs, so sharing the buffer is safe; the
  // container's reference count keeps it alive for the view's lifetime.
  view->SetPixelContainer(const_cast<Image::PixelContainer*>(image->GetPixelContainer()));
  view->SetSpacing(spacing);
  return view;
}

void placeInFrameOf(itk::Image<float, 3u>* result, const itk::Image<float, 3u>* frame) {
  result->SetOrigin(frame->GetOrigin());
  result->SetSpacing(frame->GetSpacing());
  result->SetDirection(frame->GetDirection());
}
