// Loading a 256^3 16-bit volume: the system's loader against ITK's reader and
// rescale filter alone. The loader may add nothing beyond that one filter.
//
// What the reader child costs: the loader (a child per image, its limits and the hand-over
// of the voxels) against the same reading in this process, on a small and a 256^3 8-bit
// and 16-bit volume.
//
// What the program's read of each other format costs against ITK's reader alone, and what
// the checks of BMP, JPEG and TIFF files cost alone.

#include "framework/RunState.h"
#include "io/ChildAllocator.h"
#include "io/FormatHeaderChecks.h"
#include "io/ImageIoFactories.h"
#include "io/ImageLoading.h"
#include "io/ImageReading.h"
#include "io/ReaderChild.h"

#include "itkImageFileReader.h"
#include "itkImageFileWriter.h"
#include "itkRescaleIntensityImageFilter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using ShortImage = itk::Image<uint16_t, 3u>;
using FloatImage = itk::Image<float, 3u>;

template <typename Pixel, unsigned Dimension = 3>
std::string writeVolumeFile(const std::string& name, unsigned edge, unsigned shift) {
  using Image = itk::Image<Pixel, Dimension>;
  registerImageIoFactories();
  std::string path = (std::filesystem::temp_directory_path() / name).string();
  auto volume = Image::New();
  typename Image::SizeType size;
  size.Fill(edge);
  volume->SetRegions(typename Image::RegionType(size));
  volume->Allocate();
  Pixel* voxel = volume->GetBufferPointer();
  const size_t count = volume->GetPixelContainer()->Size();
  for (size_t i = 0; i < count; ++i)
    voxel[i] = static_cast<Pixel>((i * 2654435761u) >> shift);
  auto writer = itk::ImageFileWriter<Image>::New();
  writer->SetFileName(path);
  writer->SetInput(volume);
  writer->Update();
  return path;
}

const std::string& volumeFile() {
  static const std::string file = writeVolumeFile<uint16_t>("ob4bench-u16-256.nii", 256, 20);
  return file;
}

// The inputs of the child's cost: 0 a 16^3 and 1 a 256^3 8-bit volume, 2 the 256^3 16-bit one.
const std::string& childCostFile(int which) {
  static const std::string small = writeVolumeFile<uint8_t>("ob4bench-u8-16.nii", 16, 24);
  static const std::string large = writeVolumeFile<uint8_t>("ob4bench-u8-256.nii", 256, 24);
  return which == 0 ? small : which == 1 ? large : volumeFile();
}

// A run of the program loads each image once, into memory it has never touched; repeated
// reads in one process would reuse what malloc kept of the previous one. So every large
// block is taken from the system afresh, as in a new process.
void BM_ReadInThisProcess(benchmark::State& state) {
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  const std::string& file = childCostFile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ImageRead read;
    std::string refusal;
    if (!readImageFile(file, file, &read, &refusal))
      state.SkipWithError("read failed");
    benchmark::DoNotOptimize(read.image->GetBufferPointer());
  }
}

// The child alone: fork, limits, a result of one page, exit.
void BM_EmptyChild(benchmark::State& state) {
  const ReaderLimits limits = readerLimitsFor(0, 8);
  static char page[4096];
  for (auto _ : state) {
    const ReaderOutcome outcome = runReaderChild(
        limits, [](ReaderChannel& channel) { return channel.deliver("page", page, sizeof page); },
        [](const std::string&, size_t, std::string*) -> void* { return page; });
    if (!outcome.done)
      state.SkipWithError("child failed");
  }
}

void BM_LoadThroughTheChild(benchmark::State& state) {
  const std::string& file = childCostFile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ImageWithInfo slot;
    if (!loadImageItkFactory(file.c_str(), &slot))
      state.SkipWithError("load failed");
    benchmark::DoNotOptimize(slot.itkImage->GetBufferPointer());
  }
}

// What "one copy of the voxels" costs: the stored 8-bit voxels of each input, copied into
// memory just taken, as the parent takes it for the child's image.
void BM_CopyOfTheVoxels(benchmark::State& state) {
  const size_t bytes = state.range(0) == 0 ? 16 * 16 * 16 : 256 * 256 * 256;
  const std::vector<unsigned char> voxels(bytes, 7);
  for (auto _ : state) {
    std::unique_ptr<unsigned char[]> into(new unsigned char[bytes]);
    std::memcpy(into.get(), voxels.data(), bytes);
    benchmark::DoNotOptimize(into.get());
  }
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

// The formats whose data no check of their own establishes are read with the fill-marker
// watch (and read twice where a marker is left over): the program's read of a 128^3 8-bit
// volume against ITK's reader alone, per format.
const char* const kWatchedFormats[] = {".tif", ".vtk", ".mrc", ".gipl", ".pic",
                                       ".h5",  ".mnc", ".dcm", ".lsm"};

const std::string& watchedFormatFile(int which) {
  static std::string files[std::size(kWatchedFormats)];
  std::string& file = files[which];
  if (file.empty())
    file =
        writeVolumeFile<uint8_t>(std::string("ob4bench-u8-128") + kWatchedFormats[which], 128, 24);
  return file;
}

void programReads(benchmark::State& state, const std::string& file) {
  for (auto _ : state) {
    ImageRead read;
    std::string refusal;
    if (!readImageFile(file, file, &read, &refusal))
      state.SkipWithError(("read failed: " + refusal).c_str());
    benchmark::DoNotOptimize(read.image->GetBufferPointer());
  }
}

void itkReads(benchmark::State& state, const std::string& file) {
  for (auto _ : state) {
    auto reader = itk::ImageFileReader<itk::Image<uint8_t, 3u>>::New();
    reader->SetFileName(file);
    reader->Update();
    benchmark::DoNotOptimize(reader->GetOutput()->GetBufferPointer());
  }
}

void BM_ProgramReadsFormat(benchmark::State& state) {
  state.SetLabel(kWatchedFormats[state.range(0)]);
  programReads(state, watchedFormatFile(static_cast<int>(state.range(0))));
}

void BM_ItkReadsFormat(benchmark::State& state) {
  state.SetLabel(kWatchedFormats[state.range(0)]);
  itkReads(state, watchedFormatFile(static_cast<int>(state.range(0))));
}

// The fill-marker watch alone: ITK's reader with every large block filled with the marker
// and looked over afterwards, against the reader alone.
void BM_ItkReadsFormatWatched(benchmark::State& state) {
  state.SetLabel(kWatchedFormats[state.range(0)]);
  const std::string& file = watchedFormatFile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    childalloc::startWatching(0x9e3779b97f4a7c15ull, 64 << 10);
    auto reader = itk::ImageFileReader<itk::Image<uint8_t, 3u>>::New();
    reader->SetFileName(file);
    reader->Update();
    if (childalloc::stopWatching())
      state.SkipWithError("the marker was left over");
    benchmark::DoNotOptimize(reader->GetOutput()->GetBufferPointer());
  }
}

// BMP and JPEG hold one slice, and their checks establish the data (a JPEG is decoded once
// for it): the program's read of a 2048^2 8-bit plane against ITK's reader alone.
const char* const kPlaneFormats[] = {".bmp", ".jpg"};

const std::string& planeFile(int which) {
  static std::string files[std::size(kPlaneFormats)];
  std::string& file = files[which];
  if (file.empty())
    file = writeVolumeFile<uint8_t, 2>(std::string("ob4bench-u8-2048") + kPlaneFormats[which], 2048,
                                       24);
  return file;
}

void BM_ProgramReadsPlane(benchmark::State& state) {
  state.SetLabel(kPlaneFormats[state.range(0)]);
  programReads(state, planeFile(static_cast<int>(state.range(0))));
}

void BM_ItkReadsPlane(benchmark::State& state) {
  state.SetLabel(kPlaneFormats[state.range(0)]);
  itkReads(state, planeFile(static_cast<int>(state.range(0))));
}

// The checks alone: the BMP and the JPEG plane, the TIFF and the LSM volume.
void BM_FormatCheckAlone(benchmark::State& state) {
  const auto watched = [](const std::string& extension) -> const std::string& {
    const auto at = std::find(std::begin(kWatchedFormats), std::end(kWatchedFormats), extension);
    return watchedFormatFile(static_cast<int>(at - std::begin(kWatchedFormats)));
  };
  const struct {
    const char* label;
    const std::string& file;
    std::string (*check)(const std::string&);
  } checks[] = {{".bmp", planeFile(0), headercheck::checkBmpFile},
                {".jpg", planeFile(1), headercheck::checkJpegFile},
                {".tif", watched(".tif"), headercheck::checkTiffFile},
                {".lsm", watched(".lsm"), headercheck::checkTiffFile}};
  const auto& c = checks[state.range(0)];
  state.SetLabel(c.label);
  for (auto _ : state) {
    const std::string refusal = c.check(c.file);
    if (!refusal.empty())
      state.SkipWithError(("refused: " + refusal).c_str());
  }
}

} // namespace

BENCHMARK(BM_ProgramReadsFormat)
    ->DenseRange(0, std::size(kWatchedFormats) - 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItkReadsFormat)
    ->DenseRange(0, std::size(kWatchedFormats) - 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItkReadsFormatWatched)
    ->DenseRange(0, std::size(kWatchedFormats) - 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramReadsPlane)
    ->DenseRange(0, std::size(kPlaneFormats) - 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItkReadsPlane)
    ->DenseRange(0, std::size(kPlaneFormats) - 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatCheckAlone)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadImage)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ItkReaderAndRescale)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadInThisProcess)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_EmptyChild)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CopyOfTheVoxels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadThroughTheChild)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

BENCHMARK_MAIN();
