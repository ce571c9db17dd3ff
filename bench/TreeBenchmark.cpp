// Tree file reading and writing, repair and rebuilds on trees of real size:
// - a tree of 1,000,000 nodes in 100,000 branches of 10 new nodes each (all but the
//   first also start at the end of their parent branch, two per parent), in the
//   internal format; written before any repair, so the file holds all 100,000
//   branches (the one parent with a single child is joined when it is read);
// - 2,000, 8,000 and 100,000 branches of 20 nodes each, sharing their end nodes, in the
//   simple format, whose reader repairs the growing tree after every branch;
// - 64,000 and 216,000 nodes on cubic lattices of spacing 1e-5 and 5e-6 (coordinates
//   in metres, as micro-CT gives), one branch per lattice row, repaired.
#include "BenchmarkTrees.h"
#include "tree/Tree.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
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

std::string simpleFileName(std::uint32_t branchCount) {
  return scratchFile(("ob-bench-simple-" + std::to_string(branchCount) + ".tree").c_str());
}

const std::string& simpleFile(std::uint32_t branchCount) {
  static std::map<std::uint32_t, std::string> files;
  std::string& file = files[branchCount];
  if (file.empty()) {
    file = simpleFileName(branchCount);
    // 19 new nodes per branch plus the shared first one: 20 nodes per branch.
    binaryTree(branchCount, 19, 20).save(file.c_str(), 1);
  }
  return file;
}

// side^3 nodes spaced `spacing` apart, each row along x one branch of its own nodes.
Tree latticeTree(std::uint32_t side, double spacing) {
  Tree tree;
  for (std::uint32_t z = 0; z < side; ++z)
    for (std::uint32_t y = 0; y < side; ++y) {
      BasicBranch row;
      for (std::uint32_t x = 0; x < side; ++x) {
        NodeIn3D n;
        n.x = x * spacing;
        n.y = y * spacing;
        n.z = z * spacing;
        row.nodeIndices.push_back(static_cast<std::uint32_t>(tree.nodes.size()));
        tree.nodes.push_back(n);
      }
      tree.branches.push_back(std::move(row));
    }
  return tree;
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

// Argument: the number of branches of 20 nodes.
void BM_LoadSimpleBranches(benchmark::State& state) {
  loadRepeatedly(state, simpleFile(static_cast<std::uint32_t>(state.range(0))));
}
BENCHMARK(BM_LoadSimpleBranches)
    ->Arg(2000)
    ->Arg(8000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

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

// Arguments: lattice side and spacing in units of 1e-6 (the tolerance).
void BM_RepairDenseLattice(benchmark::State& state) {
  const Tree lattice =
      latticeTree(static_cast<std::uint32_t>(state.range(0)), state.range(1) * 1e-6);
  Tree tree;
  for (auto _ : state) {
    state.PauseTiming();
    tree = lattice;
    state.ResumeTiming();
    tree.correctConnectivity(Tree::connectivityTolerance);
  }
  reportTree(state, tree);
}
// 64,000 nodes 1e-5 apart, 216,000 nodes 5e-6 apart.
BENCHMARK(BM_RepairDenseLattice)
    ->Args({40, 10})
    ->Args({60, 5})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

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
  std::remove(scratchFile("ob-bench-large-internal.tree").c_str());
  for (std::uint32_t branchCount : {2000u, 8000u, 100000u})
    std::remove(simpleFileName(branchCount).c_str());
  return 0;
}
