#pragma once

// Benchmarks of tool paths, each beside its bare reference: registered in
// pairs, run with their repetitions interleaved so that a busy moment of the
// machine does not fall on one side only, and summarised by the fastest
// repetition of each.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct ToolReferencePair {
  const char* tool;
  void (*toolPath)(benchmark::State&);
  const char* reference;
  void (*referencePath)(benchmark::State&);
};

// Keeps the fastest repetition of every benchmark for the summary.
class FastestRunReporter : public benchmark::ConsoleReporter {
public:
  FastestRunReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0)
        continue;
      const double seconds =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      auto [entry, inserted] = fastest.emplace(run.run_name.function_name, seconds);
      if (!inserted)
        entry->second = std::min(entry->second, seconds);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> fastest;
};

// Registers "<tool>/tool" and "<tool>/reference" for every pair, each set up
// by `configure`; runs them (a flag given on the command line still wins)
// after `prepare`, which builds the inputs outside the timing; and prints the
// summary headed by `title`.
inline int runToolReferencePairs(int argc, char** argv, const std::vector<ToolReferencePair>& pairs,
                                 const char* title,
                                 void (*configure)(benchmark::internal::Benchmark*),
                                 void (*prepare)()) {
  for (const ToolReferencePair& pair : pairs)
    for (auto [name, path] : {std::pair{std::string(pair.tool) + "/tool", pair.toolPath},
                              std::pair{std::string(pair.tool) + "/reference", pair.referencePath}})
      configure(benchmark::RegisterBenchmark(name.c_str(), path)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime());

  std::vector<char*> arguments(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  arguments.insert(arguments.begin() + 1, interleave);
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  prepare();
  FastestRunReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-24s %12s %12s %7s  reference\n", title, "tool ms", "reference ms", "ratio");
  for (const ToolReferencePair& pair : pairs) {
    const auto tool = reporter.fastest.find(std::string(pair.tool) + "/tool");
    const auto reference = reporter.fastest.find(std::string(pair.tool) + "/reference");
    if (tool == reporter.fastest.end() || reference == reporter.fastest.end())
      continue;
    std::printf("%-24s %12.1f %12.1f %7.3f  %s\n", pair.tool, tool->second * 1e3,
                reference->second * 1e3, tool->second / reference->second, pair.reference);
  }
  return 0;
}
