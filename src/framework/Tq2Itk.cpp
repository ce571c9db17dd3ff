#include "framework/Tq2Itk.h"

#include "console/RunSettings.h"

#include "itkCastImageFilter.h"
#include "itkRescaleIntensityImageFilter.h"

#include <cstdio>

template <typename T>
typename Tq2Itk<T>::WorkingImage::Pointer Tq2Itk<T>::getItk(StoredImage::Pointer source) {
  auto cast = itk::CastImageFilter<StoredImage, WorkingImage>::New();
  cast->SetInPlace(false); // the slot's image must stay as it is
  cast->SetInput(source);
  cast->Update();
  typename WorkingImage::Pointer copy = cast->GetOutput();
  copy->DisconnectPipeline();
  return copy;
}

namespace {

template <typename Working>
StoredImage::Pointer rescaleToStored(typename Working::Pointer source, double* minimum,
                                     double* maximum) {
  auto rescale = itk::RescaleIntensityImageFilter<Working, StoredImage>::New();
  rescale->SetInput(source);
  rescale->SetOutputMinimum(0);
  rescale->SetOutputMaximum(255);
  rescale->Update();
  *minimum = static_cast<double>(rescale->GetInputMinimum());
  *maximum = static_cast<double>(rescale->GetInputMaximum());
  if (verbose)
    std::printf("Image mapped from <%f, %f> to <0, 255>\n", *minimum, *maximum);
  StoredImage::Pointer result = rescale->GetOutput();
  result->DisconnectPipeline();
  return result;
}

} // namespace

template <typename T>
StoredImage::Pointer Tq2Itk<T>::getTQNormalized(typename WorkingImage::Pointer source) {
  double minimum = 0.0, maximum = 0.0;
  return rescaleToStored<WorkingImage>(source, &minimum, &maximum);
}

template <>
void Tq2Itk<float>::getTQNormalized(StoredImage::Pointer* result, FloatImage::Pointer source,
                                    float* inputMinimum, float* inputMaximum) {
  double minimum = 0.0, maximum = 0.0;
  *result = rescaleToStored<FloatImage>(source, &minimum, &maximum);
  if (inputMinimum)
    *inputMinimum = static_cast<float>(minimum);
  if (inputMaximum)
    *inputMaximum = static_cast<float>(maximum);
}

template class Tq2Itk<unsigned char>;
template class Tq2Itk<float>;
