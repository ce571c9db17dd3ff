// Centreline and radius smoothing of a tree of 1,000,000 nodes: 100,000 branches of 11
// entries, each but the first starting at the end of its parent, one iteration at the
// default taus (a kernel of 11 taps). The kernel alone is measured too.
#include "BenchmarkTrees.h"
#include "measure/Smoothing.h"
#include "tree/Tree.h"

#include <benchmark/benchmark.h>

namespace {

const Tree& largeTree() {
  static const Tree tree = binaryTree(100000, 10, 10);
  return tree;
}

template <typename Method> void smoothRepeatedly(benchmark::State& state, Method smooth) {
  const Tree& tree = largeTree();
  for (auto _ : state) {
    TreeStructure result = smooth(&tree, 2.0, 1.0, static_cast<unsigned int>(state.range(0)));
    benchmark::DoNotOptimize(result.nodes.data());
  }
  state.counters["nodes"] = tree.nodeCount();
  state.counters["branches"] = tree.count();
}

void BM_SmoothCenterline1MNodes(benchmark::State& state) {
  smoothRepeatedly(state, Smoothing::SmoothCenterline);
}
BENCHMARK(BM_SmoothCenterline1MNodes)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_SmoothRadii1MNodes(benchmark::State& state) {
  smoothRepeatedly(state, Smoothing::SmoothRadii);
}
BENCHMARK(BM_SmoothRadii1MNodes)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_SmoothingKernel(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(computeInversePentadiagonalLine(2.0, 1.0));
}
BENCHMARK(BM_SmoothingKernel)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
