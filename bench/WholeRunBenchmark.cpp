// Whole-process timings of ob4console on generated inputs, from exec to exit: start-up
// alone (the help text), start-up and loading a 16^3 and a 256^3 8-bit NIfTI volume (runs
// without -o), Inversion of that volume and SkeletonFromBinary of the vessel tree
// volume, each writing its result.
//
// Usage: bench_whole_run [--program=<another ob4console>] [benchmark options]
// runs another build of the program under the same inputs, e.g. one built from an
// earlier commit, for a before-and-after comparison.

#include "io/ImageIoFactories.h"
#include "fixtures/Ob4Run.h"
#include "fixtures/ThinningVolumes.h"

#include "itkImageFileWriter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using thinningvolumes::BinaryImage;

Ob4Conditions conditions;

const std::filesystem::path& folder() {
  static const std::filesystem::path path = [] {
    registerImageIoFactories();
    std::filesystem::path p = std::filesystem::temp_directory_path() / "ob4bench-wholerun";
    std::filesystem::create_directories(p);
    return p;
  }();
  return path;
}

std::string writeInput(const std::string& name, const BinaryImage* volume) {
  const std::string file = (folder() / name).string();
  auto writer = itk::ImageFileWriter<BinaryImage>::New();
  writer->SetFileName(file);
  writer->SetInput(volume);
  writer->Update();
  return file;
}

// Grey values that vary from voxel to voxel, as in a real volume.
const std::string& greyVolume() {
  static const std::string file = [] {
    BinaryImage::Pointer volume = thinningvolumes::makeEmpty(256, 256, 256);
    uint8_t* voxel = volume->GetBufferPointer();
    const std::size_t count = volume->GetBufferedRegion().GetNumberOfPixels();
    for (std::size_t i = 0; i < count; ++i)
      voxel[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
    return writeInput("grey-u8-256.nii", volume);
  }();
  return file;
}

// A small volume: what loading costs beyond the voxels.
const std::string& smallVolume() {
  static const std::string file = [] {
    BinaryImage::Pointer volume = thinningvolumes::makeEmpty(16, 16, 16);
    uint8_t* voxel = volume->GetBufferPointer();
    for (std::size_t i = 0; i < 16 * 16 * 16; ++i)
      voxel[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
    return writeInput("grey-u8-16.nii", volume);
  }();
  return file;
}

const std::string& vesselVolume() {
  static const std::string file = writeInput(
      "vessels-u8-256.nii", thinningvolumes::makeVesselTree(256, 8.0, 1.5, 12.5, 20220401));
  return file;
}

void run(benchmark::State& state, const std::vector<std::string>& arguments, int exitCode) {
  for (auto _ : state) {
    const Ob4Result result = runOb4console(arguments, conditions);
    if (result.exitCode != exitCode) {
      state.SkipWithError(("unexpected exit code: " + result.err).c_str());
      break;
    }
  }
}

void BM_StartUpAndHelp(benchmark::State& state) {
  run(state, {"--help"}, 1);
}

void BM_LoadSmallInput(benchmark::State& state) {
  run(state, {"-i", smallVolume(), "-a", "Inversion"}, 6); // stops for the missing -o
}

void BM_LoadInversionInput256(benchmark::State& state) {
  run(state, {"-i", greyVolume(), "-a", "Inversion"}, 6); // stops for the missing -o
}

void BM_Inversion256(benchmark::State& state) {
  const std::string out = (folder() / "inverted.nii").string();
  run(state, {"-i", greyVolume(), "-o", out, "-a", "Inversion"}, 0);
}

void BM_SkeletonFromBinary256(benchmark::State& state) {
  const std::string out = (folder() / "skeleton.nii").string();
  run(state, {"-i", vesselVolume(), "-o", out, "-a", "SkeletonFromBinary"}, 0);
}

} // namespace

BENCHMARK(BM_StartUpAndHelp)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_LoadSmallInput)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_LoadInversionInput256)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_Inversion256)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_SkeletonFromBinary256)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

int main(int argc, char** argv) {
  const char* const flag = "--program=";
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strncmp(argv[i], flag, std::strlen(flag)) == 0)
      conditions.program = argv[i] + std::strlen(flag);
    else
      rest.push_back(argv[i]);
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
