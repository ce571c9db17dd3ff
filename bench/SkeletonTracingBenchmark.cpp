// The pipeline's two steps on a 256^3 vessel tree, timed apart: the thinning, and the
// trace of its skeleton into a tree. Also the NeighborCheck upsizing of a 128^3 vessel
// tree and the thinning of the doubled image that follows it.

#include "fixtures/ThinningVolumes.h"
#include "framework/Tq2Itk.h"
#include "skeleton/BuildTree.h"
#include "skeleton/itkBinaryThinningImageFilter3D.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {
using thinningvolumes::BinaryImage;
using Thinning = itk::BinaryThinningImageFilter3D<BinaryImage, BinaryImage>;

// Built on the first call and kept for the whole run, so both 256^3 benchmarks share one volume
// and its generation lands before any timed loop.
const BinaryImage* vesselTree256() {
  static const BinaryImage::Pointer volume =
      thinningvolumes::makeVesselTree(256, 8.0, 1.5, 12.5, 20220401);
  return volume;
}

// A new filter each call, so every timed run thins from scratch. DisconnectPipeline detaches the
// output from the filter, so the returned skeleton is held on its own once the filter is released
// at return.
BinaryImage::Pointer thin(const BinaryImage* volume) {
  Thinning::Pointer filter = Thinning::New();
  filter->SetInput(volume);
  filter->Update();
  BinaryImage::Pointer skeleton = filter->GetOutput();
  skeleton->DisconnectPipeline();
  return skeleton;
}

// A deep copy with the source's geometry: CopyInformation carries origin, spacing and direction,
// then every pixel of the buffered region is copied over.
BinaryImage::Pointer copyOf(const BinaryImage* image) {
  BinaryImage::Pointer copy = BinaryImage::New();
  copy->CopyInformation(image);
  copy->SetRegions(image->GetBufferedRegion());
  copy->Allocate();
  const std::size_t count = image->GetBufferedRegion().GetNumberOfPixels();
  std::copy(image->GetBufferPointer(), image->GetBufferPointer() + count, copy->GetBufferPointer());
  return copy;
}

void BM_ThinVesselTree256(benchmark::State& state) {
  const BinaryImage* volume = vesselTree256();
  for (auto _ : state)
    benchmark::DoNotOptimize(thin(volume));
  state.counters["objectVoxels"] = double(thinningvolumes::countObjectVoxels(volume));
}

void BM_TraceSkeletonOfVesselTree256(benchmark::State& state) {
  // Thinned once on first entry, outside the timed loop; each iteration traces a fresh copy of it.
  static const BinaryImage::Pointer skeleton = thin(vesselTree256());
  Tree tree;
  for (auto _ : state) {
    // The trace consumes its image; the copy is not timed.
    state.PauseTiming();
    BinaryImage::Pointer image = copyOf(skeleton);
    state.ResumeTiming();
    // Kept outside the loop so that the counters below report the last trace's node and branch
    // counts.
    tree = BuildTree<unsigned char>::skeletonToTree(image, nullptr);
    benchmark::DoNotOptimize(tree);
  }
  state.counters["skeletonVoxels"] = double(thinningvolumes::countObjectVoxels(skeleton));
  state.counters["nodes"] = double(tree.nodes.size());
  state.counters["branches"] = double(tree.branches.size());
}

const BinaryImage* vesselTree128() {
  static const BinaryImage::Pointer volume =
      thinningvolumes::makeVesselTree(128, 4.0, 1.0, 12.5, 20220401);
  return volume;
}

void BM_UpsizeNeighborCheck128(benchmark::State& state) {
  // Cast to non-const only to be passed to getUpsizedBinaryM.
  const BinaryImage::Pointer volume = const_cast<BinaryImage*>(vesselTree128());
  for (auto _ : state)
    benchmark::DoNotOptimize(Tq2Itk<unsigned char>::getUpsizedBinaryM(volume));
  state.counters["objectVoxels"] = double(thinningvolumes::countObjectVoxels(volume));
  // One more upsizing after the loop, untimed, to count the doubled image's object voxels.
  state.counters["doubledObjectVoxels"] =
      double(thinningvolumes::countObjectVoxels(Tq2Itk<unsigned char>::getUpsizedBinaryM(volume)));
}
// What TreeFromUpsizedBinary does next with the doubled image.
void BM_ThinUpsized128(benchmark::State& state) {
  // Doubled once on first entry, so only the thinning is timed.
  static const BinaryImage::Pointer doubled =
      Tq2Itk<unsigned char>::getUpsizedBinaryM(const_cast<BinaryImage*>(vesselTree128()));
  for (auto _ : state)
    benchmark::DoNotOptimize(thin(doubled));
}
} // namespace

// The 256^3 thinning runs for at least 2 s; the other three for at least 1 s each.
BENCHMARK(BM_ThinVesselTree256)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TraceSkeletonOfVesselTree256)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_UpsizeNeighborCheck128)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ThinUpsized128)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
