// The computation of the Median, GaussianLowPass, ColorMultiplication and
// ColorAddition tools on a 256^3 volume, each against its bare reference: the
// ITK filter alone on a ready working image, or for the colour tools a plain
// scalar loop of the voxel formula into a new image. The tool path runs up to
// the image it hands to appendImage (working copy, filter, rescale); the file
// write is not part of it. Each runs nine times, interleaved with the others;
// the summary compares the fastest runs.

#include "image/ColorChannels.h"
#include "image/GaussianLowPass.h"
#include "image/Median.h"

#include "ToolAgainstReference.h"

#include "itkCastImageFilter.h"
#include "itkDiscreteGaussianImageFilter.h"
#include "itkMedianImageFilter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using FloatImage = itk::Image<float, 3u>;

constexpr unsigned kSide = 256;

// Smooth structures with noise, like a grey-level scan.
StoredImage::Pointer volume(unsigned seed) {
  auto image = StoredImage::New();
  StoredImage::SizeType size = {{kSide, kSide, kSide}};
  image->SetRegions(StoredImage::RegionType(size));
  image->Allocate();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> noise(-20, 20);
  unsigned char* voxel = image->GetBufferPointer();
  for (unsigned z = 0; z < kSide; ++z)
    for (unsigned y = 0; y < kSide; ++y)
      for (unsigned x = 0; x < kSide; ++x) {
        const int base = ((x / 32 + y / 32 + z / 32) % 2) ? 180 : 60;
        *voxel++ = static_cast<unsigned char>(std::clamp(base + noise(random), 0, 255));
      }
  return image;
}

StoredImage::Pointer newImageLike(const StoredImage* image) {
  auto result = StoredImage::New();
  result->CopyInformation(image);
  result->SetRegions(image->GetLargestPossibleRegion());
  result->Allocate();
  return result;
}

struct Inputs {
  StoredImage::Pointer red = volume(1);
  StoredImage::Pointer green = volume(2);
  StoredImage::Pointer blue = volume(3);
  FloatImage::Pointer redAsFloat;
  Inputs() {
    auto cast = itk::CastImageFilter<StoredImage, FloatImage>::New();
    cast->SetInput(red);
    cast->Update();
    redAsFloat = cast->GetOutput();
  }
};

Inputs& inputs() {
  static Inputs shared;
  return shared;
}

ColorProduct benchProduct() {
  ColorProduct product;
  product.gammaRed = 0.8f;
  product.gammaGreen = 1.2f;
  product.gammaBlue = 1.5f;
  product.multiplier = 2.0f;
  return product;
}

ColorSum benchSum() {
  ColorSum sum;
  sum.weightRed = 0.3f;
  sum.weightGreen = 0.6f;
  sum.weightBlue = 0.1f;
  sum.bias = -10.0f;
  return sum;
}

void medianTool(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(medianImage(inputs().red, 1).GetPointer());
}

void medianBare(benchmark::State& state) {
  for (auto _ : state) {
    auto median = itk::MedianImageFilter<StoredImage, StoredImage>::New();
    median->SetInput(inputs().red);
    median->SetRadius(1);
    median->Update();
    benchmark::DoNotOptimize(median->GetOutput());
  }
}

void gaussianTool(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(gaussianImage(inputs().red, 1.0).GetPointer());
}

void gaussianBare(benchmark::State& state) {
  for (auto _ : state) {
    auto gaussian = itk::DiscreteGaussianImageFilter<FloatImage, FloatImage>::New();
    gaussian->SetInput(inputs().redAsFloat);
    gaussian->SetVariance(1.0);
    gaussian->Update();
    benchmark::DoNotOptimize(gaussian->GetOutput());
  }
}

// The plain form: a new image on the red image's grid, filled voxel by voxel
// with the formula.
template <typename Parameters>
void plainLoop(benchmark::State& state,
               unsigned char (*voxel)(unsigned char, unsigned char, unsigned char,
                                      const Parameters&),
               const Parameters& parameters) {
  const Inputs& in = inputs();
  const size_t count = in.red->GetPixelContainer()->Size();
  for (auto _ : state) {
    StoredImage::Pointer result = newImageLike(in.red);
    const unsigned char* r = in.red->GetBufferPointer();
    const unsigned char* g = in.green->GetBufferPointer();
    const unsigned char* b = in.blue->GetBufferPointer();
    unsigned char* out = result->GetBufferPointer();
    for (size_t i = 0; i < count; ++i)
      out[i] = voxel(r[i], g[i], b[i], parameters);
    benchmark::DoNotOptimize(result.GetPointer());
  }
}

void productTool(benchmark::State& state) {
  const ColorProduct product = benchProduct();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        colorProductImage(inputs().red, inputs().green, inputs().blue, product).GetPointer());
}

void productPlain(benchmark::State& state) {
  plainLoop(state, colorProductVoxel, benchProduct());
}

void sumTool(benchmark::State& state) {
  const ColorSum sum = benchSum();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        colorSumImage(inputs().red, inputs().green, inputs().blue, sum).GetPointer());
}

void sumPlain(benchmark::State& state) {
  plainLoop(state, colorSumVoxel, benchSum());
}

} // namespace

int main(int argc, char** argv) {
  return runToolReferencePairs(
      argc, argv,
      {
          {"Median", medianTool, "MedianImageFilter", medianBare},
          {"GaussianLowPass", gaussianTool, "DiscreteGaussianImageFilter", gaussianBare},
          {"ColorMultiplication", productTool, "plain scalar loop", productPlain},
          {"ColorAddition", sumTool, "plain scalar loop", sumPlain},
      },
      "tool (256^3)",
      [](benchmark::internal::Benchmark* b) {
        b->MinTime(0.5)->Repetitions(9)->ReportAggregatesOnly(false);
      },
      [] { inputs(); });
}
