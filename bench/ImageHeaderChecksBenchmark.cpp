// What the header checks cost on real-size files: a 256^3 8-bit volume as
// .nii, .nii.gz and compressed MetaImage, and a 256^3 float volume as .nii and
// .nii.gz. For each, the checks with ITK's header read
// (readCheckedImageInformation), the whole loader, and ITK's reader alone. On
// compressed files the checks inflate the voxel data once to count it; on float
// NIfTI files they read every voxel where it lies, looking for NaN and infinity.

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
using FloatImage = itk::Image<float, 3u>;

// A tube-like volume compresses as real scans do, neither all zeros nor noise.
// Each under a name of its own: the NIfTI library reads X.nii in place of X.nii.gz.
template <typename Image> std::string volumeFile(const std::string& name, bool compress) {
  registerImageIoFactories();
  const std::string path =
      (std::filesystem::temp_directory_path() / ("ob4bench-checks-256-" + name)).string();
  auto volume = Image::New();
  typename Image::SizeType size = {{256, 256, 256}};
  volume->SetRegions(typename Image::RegionType(size));
  volume->Allocate();
  auto* voxel = volume->GetBufferPointer();
  for (size_t z = 0; z < 256; ++z)
    for (size_t y = 0; y < 256; ++y)
      for (size_t x = 0; x < 256; ++x) {
        const double dx = double(x) - 128.0, dy = double(y) - 128.0;
        const bool inside = dx * dx + dy * dy < 900.0;
        *voxel++ = static_cast<typename Image::PixelType>((inside ? 200 : 40) +
                                                          ((x * 7 + y * 13 + z) % 9));
      }
  auto writer = itk::ImageFileWriter<Image>::New();
  writer->SetFileName(path);
  writer->SetInput(volume);
  writer->SetUseCompression(compress);
  writer->Update();
  return path;
}

constexpr int kFirstFloatFile = 3;

const std::string& fileFor(int kind) {
  static const std::string files[] = {
      volumeFile<ByteImage>("plain.nii", false), volumeFile<ByteImage>("packed.nii.gz", true),
      volumeFile<ByteImage>("packed.mha", true), volumeFile<FloatImage>("float.nii", false),
      volumeFile<FloatImage>("float-packed.nii.gz", true)};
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

// Float files are read as float, as the loader reads them.
template <typename Image> void readWithItk(const std::string& file) {
  auto reader = itk::ImageFileReader<Image>::New();
  reader->SetFileName(file);
  reader->Update();
  benchmark::DoNotOptimize(reader->GetOutput()->GetBufferPointer());
}

void BM_ItkReader(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const std::string& file = fileFor(kind);
  for (auto _ : state) {
    if (kind >= kFirstFloatFile)
      readWithItk<FloatImage>(file);
    else
      readWithItk<ByteImage>(file);
  }
  state.SetLabel(file.substr(file.find("-256")));
}

} // namespace

BENCHMARK(BM_HeaderChecks)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Loader)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ItkReader)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
