// Tree file reading and writing, repair and rebuilds on trees of real size:
// - a tree of 1,000,000 nodes in 100,000 branches of 10 new nodes each (all but the
//   first also start at the end of their parent branch, two per parent), in the
//   internal format; written before any repair, so the file holds all 100,000
//   branches (the one parent with a single child is joined when it is read);
// - 2,000 branches of 20 nodes each, sharing their end nodes, in the simple format,
//   whose reader repairs the growing tree after every branch.
#include "BenchmarkTrees.h"
#include "tree/Tree.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string scratchFile(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

const Tree& largeTree() {
  static const Tree tree = binaryTree(100000, 10, 10);
  return tree;
}

const std::string& largeInternalFile() {
  static const std::string file = [] {
    std::string name = scratchFile("ob-bench-large-internal.tree");
    largeTree().save(name.c_str(), 0);
    return name;
  }();
  return file;
}

const std::string& smallSimpleFile() {
  static const std::string file = [] {
    std::string name = scratchFile("ob-bench-small-simple.tree");
    // 19 new nodes per branch plus the shared first one: 20 nodes per branch.
    binaryTree(2000, 19, 20).save(name.c_str(), 1);
    return name;
  }();
  return file;
}

void reportTree(benchmark::State& state, const Tree& tree) {
  state.counters["nodes"] = tree.nodeCount();
  state.counters["branches"] = tree.count();
}

void loadRepeatedly(benchmark::State& state, const std::string& file) {
  Tree tree;
  for (auto _ : state) {
    tree = Tree();
    if (!tree.load(file.c_str()))
      state.SkipWithError("load failed");
  }
  reportTree(state, tree);
}

void BM_LoadInternal1MNodes(benchmark::State& state) {
  loadRepeatedly(state, largeInternalFile());
}
BENCHMARK(BM_LoadInternal1MNodes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadSimple2000Branches(benchmark::State& state) {
  loadRepeatedly(state, smallSimpleFile());
}
BENCHMARK(BM_LoadSimple2000Branches)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveInternal1MNodes(benchmark::State& state) {
  const Tree& tree = largeTree();
  const std::string file = scratchFile("ob-bench-save.tree");
  for (auto _ : state)
    if (!tree.save(file.c_str(), 0))
      state.SkipWithError("save failed");
  std::remove(file.c_str());
  reportTree(state, tree);
}
BENCHMARK(BM_SaveInternal1MNodes)->Unit(benchmark::kMillisecond)->Iterations(3);

// Runs `change` on a fresh copy of the large tree, first put in the given form.
template <typename Change>
void changeRepeatedly(benchmark::State& state, bool longForm, Change change) {
  Tree tree;
  for (auto _ : state) {
    state.PauseTiming();
    tree = largeTree();
    if (longForm)
      tree.rebuildTreeLongBranches();
    state.ResumeTiming();
    change(tree);
  }
  reportTree(state, tree);
}

void BM_Repair1MNodes(benchmark::State& state) {
  changeRepeatedly(state, false,
                   [](Tree& tree) { tree.correctConnectivity(Tree::connectivityTolerance); });
}
BENCHMARK(BM_Repair1MNodes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RebuildLong1MNodes(benchmark::State& state) {
  changeRepeatedly(state, false, [](Tree& tree) { tree.rebuildTreeLongBranches(); });
}
BENCHMARK(BM_RebuildLong1MNodes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RebuildShortFromLong1MNodes(benchmark::State& state) {
  changeRepeatedly(state, true, [](Tree& tree) { tree.rebuildTreeShortBranches(); });
}
BENCHMARK(BM_RebuildShortFromLong1MNodes)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const char* name : {"ob-bench-large-internal.tree", "ob-bench-small-simple.tree"})
    std::remove(scratchFile(name).c_str());
  return 0;
}
