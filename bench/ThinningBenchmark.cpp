// Thinning time and number of passes on a 256^3 vessel tree and a 128^3 ball.

#include "fixtures/ThinningVolumes.h"
#include "skeleton/itkBinaryThinningImageFilter3D.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {
using thinningvolumes::BinaryImage;
using Filter = itk::BinaryThinningImageFilter3D<BinaryImage, BinaryImage>;

// Reaches the thinning core to count its passes; the timing runs the filter itself.
struct PassCounter : Filter {
  using Filter::fillEulerLookupTable;
  using Filter::thinBuffer;
};

// Copies the image into a buffer of 0 and 1, with every nonzero voxel counted as object, because
// thinBuffer works on raw voxels rather than on the image. The 256-entry table is filled before
// the call, and thinBuffer's return is taken as the pass count.
double countPasses(const BinaryImage* image) {
  const std::size_t count = image->GetBufferedRegion().GetNumberOfPixels();
  std::vector<unsigned char> voxels(count);
  for (std::size_t i = 0; i < count; ++i)
    voxels[i] = image->GetBufferPointer()[i] != 0;
  int table[256];
  PassCounter::fillEulerLookupTable(table);
  return static_cast<double>(
      PassCounter::thinBuffer(voxels.data(), image->GetBufferedRegion().GetSize(), table));
}

// A new filter each call, so Update thins again each time instead of finding an up-to-date output.
BinaryImage::Pointer thinOnce(const BinaryImage* volume) {
  Filter::Pointer filter = Filter::New();
  filter->SetInput(volume);
  filter->Update();
  return filter->GetOutput();
}

// The counters come after the timed loop: the skeleton size from one extra untimed thinning, and
// the passes from a separate run of the core.
void thin(benchmark::State& state, const BinaryImage* volume) {
  for (auto _ : state)
    benchmark::DoNotOptimize(thinOnce(volume));
  state.counters["objectVoxels"] = double(thinningvolumes::countObjectVoxels(volume));
  state.counters["skeletonVoxels"] = double(thinningvolumes::countObjectVoxels(thinOnce(volume)));
  state.counters["passes"] = countPasses(volume);
}

// The volume is made on first entry, so generation stays out of the timing.
void BM_ThinVesselTree256(benchmark::State& state) {
  static const BinaryImage::Pointer volume =
      thinningvolumes::makeVesselTree(256, 8.0, 1.5, 12.5, 20220401);
  thin(state, volume);
}

void BM_ThinBall128(benchmark::State& state) {
  static const BinaryImage::Pointer volume = thinningvolumes::makeBall(128, 50.0);
  thin(state, volume);
}
} // namespace

BENCHMARK(BM_ThinVesselTree256)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ThinBall128)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
