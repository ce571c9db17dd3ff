// Loading a 256^3 16-bit volume: the system's loader against ITK's reader and
// rescale filter alone. The loader may add nothing beyond that one filter.

#include "io/ImageIoFactories.h"
#include "io/ImageLoading.h"
#include "framework/RunState.h"

#include "itkImageFileReader.h"
#include "itkImageFileWriter.h"
#include "itkRescaleIntensityImageFilter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using ShortImage = itk::Image<uint16_t, 3u>;
using FloatImage = itk::Image<float, 3u>;

const std::string& volumeFile() {
  static const std::string file = [] {
    registerImageIoFactories();
    std::string path = (std::filesystem::temp_directory_path() / "ob4bench-u16-256.nii").string();
    auto volume = ShortImage::New();
    ShortImage::SizeType size = {{256, 256, 256}};
    volume->SetRegions(ShortImage::RegionType(size));
    volume->Allocate();
    uint16_t* voxel = volume->GetBufferPointer();
    const size_t count = volume->GetPixelContainer()->Size();
    for (size_t i = 0; i < count; ++i)
      voxel[i] = static_cast<uint16_t>((i * 2654435761u) >> 20);
    auto writer = itk::ImageFileWriter<ShortImage>::New();
    writer->SetFileName(path);
    writer->SetInput(volume);
    writer->Update();
    return path;
  }();
  return file;
}

void BM_LoadImage(benchmark::State& state) {
  const std::string& file = volumeFile();
  for (auto _ : state) {
    image_size[0] = image_size[1] = image_size[2] = UINT32_MAX;
    ImageWithInfo slot;
    if (!loadImage(file.c_str(), &slot))
      state.SkipWithError("load failed");
    benchmark::DoNotOptimize(slot.itkImage->GetBufferPointer());
  }
}

void BM_ItkReaderAndRescale(benchmark::State& state) {
  const std::string& file = volumeFile();
  for (auto _ : state) {
    auto reader = itk::ImageFileReader<FloatImage>::New();
    reader->SetFileName(file);
    auto rescale = itk::RescaleIntensityImageFilter<FloatImage, itk::Image<uint8_t, 3u>>::New();
    rescale->SetInput(reader->GetOutput());
    rescale->SetOutputMinimum(0);
    rescale->SetOutputMaximum(255);
    rescale->Update();
    benchmark::DoNotOptimize(rescale->GetOutput()->GetBufferPointer());
  }
}

} // namespace

BENCHMARK(BM_LoadImage)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ItkReaderAndRescale)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
