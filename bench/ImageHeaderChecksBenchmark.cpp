// What the header checks cost on real-size files: a 256^3 8-bit volume as
// .nii, .nii.gz and compressed MetaImage. For each, the checks with ITK's header
// read (readCheckedImageInformation), the whole loader, and ITK's reader alone.
// On compressed files the checks inflate the voxel data once to count it.

#include "io/ImageHeaderChecks.h"
#include "io/ImageIoFactories.h"
#include "io/ImageLoading.h"

#include "itkImageFileReader.h"
#include "itkImageFileWriter.h"
#include "itkImageIOFactory.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace {

using ByteImage = itk::Image<uint8_t, 3u>;

// A tube-like volume compresses as real scans do, neither all zeros nor noise.
// Each under a name of its own: the NIfTI library reads X.nii in place of X.nii.gz.
std::string volumeFile(const std::string& name, bool compress) {
  registerImageIoFactories();
  const std::string path =
      (std::filesystem::temp_directory_path() / ("ob4bench-checks-256-" + name)).string();
  auto volume = ByteImage::New();
  ByteImage::SizeType size = {{256, 256, 256}};
  volume->SetRegions(ByteImage::RegionType(size));
  volume->Allocate();
  uint8_t* voxel = volume->GetBufferPointer();
  for (size_t z = 0; z < 256; ++z)
    for (size_t y = 0; y < 256; ++y)
      for (size_t x = 0; x < 256; ++x) {
        const double dx = double(x) - 128.0, dy = double(y) - 128.0;
        const bool inside = dx * dx + dy * dy < 900.0;
        *voxel++ = static_cast<uint8_t>((inside ? 200 : 40) + ((x * 7 + y * 13 + z) % 9));
      }
  auto writer = itk::ImageFileWriter<ByteImage>::New();
  writer->SetFileName(path);
  writer->SetInput(volume);
  writer->SetUseCompression(compress);
  writer->Update();
  return path;
}

const std::string& fileFor(int kind) {
  static const std::string files[] = {volumeFile("plain.nii", false),
                                      volumeFile("packed.nii.gz", true),
                                      volumeFile("packed.mha", true)};
  return files[kind];
}

void BM_HeaderChecks(benchmark::State& state) {
  const std::string& file = fileFor(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    itk::ImageIOBase::Pointer io =
        itk::ImageIOFactory::CreateImageIO(file.c_str(), itk::IOFileModeEnum::ReadMode);
    if (!readCheckedImageInformation(file.c_str(), io).empty())
      state.SkipWithError("refused");
  }
  state.SetLabel(file.substr(file.find("-256")));
}

void BM_Loader(benchmark::State& state) {
  const std::string& file = fileFor(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ImageWithInfo slot;
    if (!loadImageItkFactory(file.c_str(), &slot))
      state.SkipWithError("load failed");
    benchmark::DoNotOptimize(slot.itkImage->GetBufferPointer());
  }
  state.SetLabel(file.substr(file.find("-256")));
}

void BM_ItkReader(benchmark::State& state) {
  const std::string& file = fileFor(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto reader = itk::ImageFileReader<ByteImage>::New();
    reader->SetFileName(file);
    reader->Update();
    benchmark::DoNotOptimize(reader->GetOutput()->GetBufferPointer());
  }
  state.SetLabel(file.substr(file.find("-256")));
}

} // namespace

BENCHMARK(BM_HeaderChecks)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Loader)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ItkReader)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
