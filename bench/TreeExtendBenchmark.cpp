// Tip extension of 1,000 tips on a tree of 100,500 nodes, with the Hessian apart: 500
// parallel bright tubes along x (radius 1.5, 140 voxels long, 6 voxels apart, over noise
// of 0..2) in a 160 x 156 x 126 volume, and a tree of one branch of 201 nodes per tube,
// 0.45 voxels apart, covering the tube's middle 90 voxels. With the tool's default
// settings every walk grows back to about 3 voxels past its tube's end.
//
//   BM_TraverseBeyondTheHessian  the walks, the join tests and the repair (Hessian done)
//   BM_HessianAndTraverse        the whole getResult(), the Hessian included

#include "skeleton/TreeExtend.h"

#include "TubeSegments.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using DoubleImage = TreeExtend::DoubleImage;

constexpr unsigned kSize[3] = {160, 156, 126};
constexpr int kTubesY = 25, kTubesZ = 20;
constexpr double kPitch = 6.0, kFirst = 6.0;
constexpr double kTubeFrom = 10.0, kTubeTo = 150.0, kRadius = 1.5;
constexpr double kTreeFrom = 35.0, kNodeStep = 0.45;
constexpr int kNodesPerBranch = 201;

DoubleImage::Pointer volume() {
  static DoubleImage::Pointer image = [] {
    auto result = DoubleImage::New();
    result->SetRegions(
        DoubleImage::RegionType(DoubleImage::SizeType{{kSize[0], kSize[1], kSize[2]}}));
    result->Allocate();
    std::mt19937 random(4104);
    std::uniform_int_distribution<int> noise(0, 2);
    double* voxel = result->GetBufferPointer();
    for (unsigned z = 0; z < kSize[2]; ++z)
      for (unsigned y = 0; y < kSize[1]; ++y) {
        // Only the nearest tube is bright enough to count here.
        const double ty = kFirst + kPitch * std::round((y - kFirst) / kPitch);
        const double tz = kFirst + kPitch * std::round((z - kFirst) / kPitch);
        const std::vector<TubeSegment> tube = {{{kTubeFrom, ty, tz}, {kTubeTo, ty, tz}, kRadius}};
        for (unsigned x = 0; x < kSize[0]; ++x) {
          const double position[3] = {double(x), double(y), double(z)};
          // The 8-bit values of a stored image, as the tool's cast hands them over.
          *voxel++ = std::min(255.0, std::round(segmentSignal(tube, position)) + noise(random));
        }
      }
    return result;
  }();
  return image;
}

const Tree& forest() {
  static const Tree tree = [] {
    Tree result;
    for (int j = 0; j < kTubesZ; ++j)
      for (int i = 0; i < kTubesY; ++i) {
        std::vector<NodeIn3D> nodes(kNodesPerBranch);
        for (int k = 0; k < kNodesPerBranch; ++k)
          nodes[k] = NodeIn3D{kTreeFrom + kNodeStep * k, kFirst + kPitch * i, kFirst + kPitch * j,
                              0, 1.5f};
        result.addBranch(nodes, false);
      }
    result.correctConnectivity(Tree::connectivityTolerance);
    return result;
  }();
  return tree;
}

void report(benchmark::State& state, const Tree& result) {
  state.counters["treeNodes"] = forest().nodeCount();
  state.counters["addedNodes"] = double(result.nodeCount()) - forest().nodeCount();
  // 500 when every walk was joined to its branch.
  state.counters["branches"] = result.count();
  // 500 when every walk was joined to its branch.
  state.counters["branches"] = result.count();
}

void BM_TraverseBeyondTheHessian(benchmark::State& state) {
  TreeExtend extend(&forest(), volume(), 0.5, 100, 0.5, true, 0.5, 2.0);
  extend.computeTensorImage();
  Tree result;
  for (auto _ : state) {
    result = extend.traverseTree();
    benchmark::DoNotOptimize(result.nodes.data());
  }
  report(state, result);
}
BENCHMARK(BM_TraverseBeyondTheHessian)->Unit(benchmark::kMillisecond);

void BM_HessianAndTraverse(benchmark::State& state) {
  Tree result;
  for (auto _ : state) {
    TreeExtend extend(&forest(), volume(), 0.5, 100, 0.5, true, 0.5, 2.0);
    result = extend.getResult();
    benchmark::DoNotOptimize(result.nodes.data());
  }
  report(state, result);
}
BENCHMARK(BM_HessianAndTraverse)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
