#include "framework/Tq2Itk.h"

#include "framework/RunState.h"

#include "itkCastImageFilter.h"
#include "itkMultiThreaderBase.h"
#include "itkRescaleIntensityImageFilter.h"
#include "itkUnaryFunctorImageFilter.h"

#include <cstdio>
#include <vector>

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

// The smallest and largest voxel of the requested region, compared as ITK's
// MinimumMaximumImageCalculator does (NaN never wins, ties keep the first in
// scan order), but one slice per worker thread; the slices' results are then
// merged in slice order, which gives the single scan's result.
template <typename Working> void findRange(const Working* image, double* minimum, double* maximum) {
  using Pixel = typename Working::PixelType;
  const typename Working::RegionType region = image->GetRequestedRegion();
  const typename Working::SizeType size = region.GetSize();
  const Pixel* const buffer = image->GetBufferPointer();
  struct SliceRange {
    Pixel minimum = itk::NumericTraits<Pixel>::max();
    Pixel maximum = itk::NumericTraits<Pixel>::NonpositiveMin();
  };
  std::vector<SliceRange> slices(size[2]);
  auto threader = itk::MultiThreaderBase::New();
  threader->ParallelizeArray(
      0, size[2],
      [&](itk::SizeValueType z) {
        SliceRange range;
        typename Working::IndexType row = region.GetIndex();
        row[2] += static_cast<itk::IndexValueType>(z);
        for (itk::SizeValueType y = 0; y < size[1]; ++y, ++row[1]) {
          const Pixel* voxel = buffer + image->ComputeOffset(row);
          for (itk::SizeValueType x = 0; x < size[0]; ++x) {
            const Pixel value = voxel[x];
            if (value > range.maximum)
              range.maximum = value;
            if (value < range.minimum)
              range.minimum = value;
          }
        }
        slices[z] = range;
      },
      nullptr);
  SliceRange whole;
  for (const SliceRange& slice : slices) {
    if (slice.maximum > whole.maximum)
      whole.maximum = slice.maximum;
    if (slice.minimum < whole.minimum)
      whole.minimum = slice.minimum;
  }
  *minimum = static_cast<double>(whole.minimum);
  *maximum = static_cast<double>(whole.maximum);
}

// ITK's RescaleIntensityImageFilter to 0..255, with its own voxel functor, but with
// the range found on all threads (the filter finds it on one).
template <typename Working>
StoredImage::Pointer rescaleToStored(typename Working::Pointer source, double* minimum,
                                     double* maximum) {
  using Pixel = typename Working::PixelType;
  using Transform = itk::Functor::IntensityLinearTransform<Pixel, unsigned char>;
  using Real = typename Transform::RealType;
  source->Update();
  findRange(source.GetPointer(), minimum, maximum);
  const Pixel low = static_cast<Pixel>(*minimum);
  const Pixel high = static_cast<Pixel>(*maximum);
  // Minimum and maximum are compared exactly: ITK's own test takes floats within about
  // 1.2e-8 of each other for equal at any magnitude, and would flatten a small range.
  Real scale = 0.0;
  if (low != high)
    scale = 255.0 / (static_cast<Real>(high) - static_cast<Real>(low));
  else if (high != itk::NumericTraits<Pixel>::ZeroValue())
    scale = 255.0 / static_cast<Real>(high);
  Transform transform;
  transform.SetFactor(scale);
  transform.SetOffset(0.0 - static_cast<Real>(low) * scale);
  transform.SetMinimum(0);
  transform.SetMaximum(255);

  auto map = itk::UnaryFunctorImageFilter<Working, StoredImage, Transform>::New();
  map->SetFunctor(transform);
  map->SetInput(source);
  map->Update();
  if (verbose)
    std::printf("Image mapped from <%f, %f> to <0, 255>\n", *minimum, *maximum);
  StoredImage::Pointer result = map->GetOutput();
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
