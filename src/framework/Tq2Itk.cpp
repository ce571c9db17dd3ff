#include "framework/Tq2Itk.h"

#include "framework/RunState.h"
#include "framework/ToolFailure.h"

#include "itkCastImageFilter.h"
#include "itkMultiThreaderBase.h"
#include "itkNumericTraits.h"
#include "itkUnaryFunctorImageFilter.h"

#include <cmath>
#include <cstdio>
#include <type_traits>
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
// merged in slice order, which gives the single scan's result. False when a
// voxel is not a finite number.
template <typename Working> bool findRange(const Working* image, double* minimum, double* maximum) {
  using Pixel = typename Working::PixelType;
  const typename Working::RegionType region = image->GetRequestedRegion();
  const typename Working::SizeType size = region.GetSize();
  const Pixel* const buffer = image->GetBufferPointer();
  struct SliceRange {
    Pixel minimum = itk::NumericTraits<Pixel>::max();
    Pixel maximum = itk::NumericTraits<Pixel>::NonpositiveMin();
    bool finite = true;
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
            if constexpr (std::is_floating_point_v<Pixel>)
              range.finite = range.finite && std::isfinite(value);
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
    whole.finite = whole.finite && slice.finite;
  }
  *minimum = static_cast<double>(whole.minimum);
  *maximum = static_cast<double>(whole.maximum);
  return whole.finite;
}

// ITK's linear map of the rescale to 0..255 (v * scale + shift in double precision,
// truncated and limited to 0..255), except that the maximum itself gives 255 whenever
// the image is not constant: the product can land a rounding short of 255 (254.99999...).
template <typename Pixel> class StretchToStored {
public:
  StretchToStored() = default;
  StretchToStored(double scale, double shift, Pixel maximum, bool maximumIs255)
      : scale_(scale), shift_(shift), maximum_(maximum), maximumIs255_(maximumIs255) {}
  bool operator==(const StretchToStored& other) const {
    return scale_ == other.scale_ && shift_ == other.shift_ && maximum_ == other.maximum_ &&
           maximumIs255_ == other.maximumIs255_;
  }
  bool operator!=(const StretchToStored& other) const { return !(*this == other); }

  unsigned char operator()(const Pixel& v) const {
    if (maximumIs255_ && v == maximum_)
      return 255;
    const double value = static_cast<double>(v) * scale_ + shift_;
    if (value < 0.0)
      return 0;
    if (value > 255.0)
      return 255;
    return static_cast<unsigned char>(value);
  }

private:
  double scale_ = 0.0;
  double shift_ = 0.0;
  Pixel maximum_{};
  bool maximumIs255_ = false;
};

// ITK's RescaleIntensityImageFilter to 0..255, with the range found on all threads (the
// filter finds it on one) and the maximum mapped to 255. A result that holds a value that is
// not a finite number has no range to stretch: the run ends as a failed tool.
template <typename Working>
StoredImage::Pointer rescaleToStored(typename Working::Pointer source, double* minimum,
                                     double* maximum) {
  using Pixel = typename Working::PixelType;
  source->Update();
  if (!findRange(source.GetPointer(), minimum, maximum))
    throw ToolFailure("Aborting: The result holds values that are not finite numbers");
  const Pixel low = static_cast<Pixel>(*minimum);
  const Pixel high = static_cast<Pixel>(*maximum);
  // Minimum and maximum are compared exactly: ITK's own test takes floats within about
  // 1.2e-8 of each other for equal at any magnitude, and would flatten a small range.
  double scale = 0.0;
  if (low != high)
    scale = 255.0 / (static_cast<double>(high) - static_cast<double>(low));
  else if (high != itk::NumericTraits<Pixel>::ZeroValue())
    scale = 255.0 / static_cast<double>(high);
  const StretchToStored<Pixel> stretch(scale, 0.0 - static_cast<double>(low) * scale, high,
                                       low != high);

  auto map = itk::UnaryFunctorImageFilter<Working, StoredImage, StretchToStored<Pixel>>::New();
  map->SetFunctor(stretch);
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
