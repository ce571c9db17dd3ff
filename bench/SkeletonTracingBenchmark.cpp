// The NeighborCheck upsizing of a 128^3 vessel tree.

#include "ThinningVolumes.h"
#include "framework/Tq2Itk.h"

#include <benchmark/benchmark.h>

namespace {
using thinningvolumes::BinaryImage;

void BM_UpsizeNeighborCheck128(benchmark::State& state) {
  static const BinaryImage::Pointer volume =
      thinningvolumes::makeVesselTree(128, 4.0, 1.0, 12.5, 20220401);
  for (auto _ : state)
    benchmark::DoNotOptimize(Tq2Itk<unsigned char>::getUpsizedBinaryM(volume));
  state.counters["objectVoxels"] = double(thinningvolumes::countObjectVoxels(volume));
  state.counters["doubledObjectVoxels"] =
      double(thinningvolumes::countObjectVoxels(Tq2Itk<unsigned char>::getUpsizedBinaryM(volume)));
}
} // namespace

BENCHMARK(BM_UpsizeNeighborCheck128)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
