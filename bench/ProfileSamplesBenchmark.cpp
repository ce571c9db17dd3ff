// The time of one node of each erfc radius tool on one thread, as the profile sample count
// grows: each profile's fit costs about the square of its length. The nodes lie on the
// axis of a grey tube of radius 4 (20 outside, 220 inside, the wall blurred by one voxel),
// the tools' other settings at their defaults (16 fan directions; the 92 directions of
// divider 2). The summary gives the seconds per node of both tools at each count measured.

#include "measure/RadiiEstimation.h"
#include "tree/Tree.h"

#include <benchmark/benchmark.h>

#include "itkMultiThreaderBase.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace {

using FloatImage = RadiiEstimation::FloatImage;

constexpr double kTubeRadius = 4.0;
constexpr long kSide = 40;
constexpr long kLength = 30;
constexpr double kAxis = 20.3;
constexpr unsigned kNodes = 3;
constexpr double kProfileDistance = 10.0;
constexpr int kSampleCounts[] = {50, 100, 200, 250, 300, 350, 400, 500, 700, 1000};

FloatImage::Pointer tubeImage() {
  auto image = FloatImage::New();
  image->SetRegions(FloatImage::RegionType(FloatImage::SizeType{{kSide, kSide, kLength}}));
  image->Allocate();
  for (long z = 0; z < kLength; ++z)
    for (long y = 0; y < kSide; ++y)
      for (long x = 0; x < kSide; ++x) {
        const double r = std::hypot(x - kAxis, y - kAxis);
        image->SetPixel({{x, y, z}},
                        static_cast<float>(std::lround(
                            20.0 + 100.0 * std::erfc((r - kTubeRadius) / std::sqrt(2.0)))));
      }
  return image;
}

// One branch of kNodes nodes along the axis, in the middle of the tube's length.
Tree axisTree() {
  Tree tree;
  BasicBranch branch;
  for (unsigned k = 0; k < kNodes; ++k) {
    NodeIn3D n;
    n.x = kAxis;
    n.y = kAxis;
    n.z = 14.0 + 0.5 * k;
    n.connections = k == 0 || k + 1 == kNodes ? 1 : 2;
    branch.nodeIndices.push_back(k);
    tree.nodes.push_back(n);
  }
  tree.branches.push_back(branch);
  return tree;
}

const FloatImage::Pointer& image() {
  static const FloatImage::Pointer result = tubeImage();
  return result;
}

const Tree& tree() {
  static const Tree result = axisTree();
  return result;
}

void crossSection(benchmark::State& state) {
  const auto samples = static_cast<unsigned>(state.range(0));
  for (auto _ : state)
    benchmark::DoNotOptimize(RadiiEstimation::RadiiFromCrossSectionErfcMatching(
        &tree(), image(), 1.0, 16, samples, kProfileDistance, 0.5));
}

void omnidirectional(benchmark::State& state) {
  const auto samples = static_cast<unsigned>(state.range(0));
  for (auto _ : state)
    benchmark::DoNotOptimize(RadiiEstimation::RadiiFromOmnidirectionalErfcMatching(
        &tree(), image(), 2, samples, kProfileDistance, 0.5));
}

void settings(benchmark::internal::Benchmark* b) {
  for (int samples : kSampleCounts)
    b->Arg(samples);
  b->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1)
      ->Repetitions(3)
      ->ReportAggregatesOnly(true);
}

BENCHMARK(crossSection)->Name("CrossSectionErfc")->Apply(settings);
BENCHMARK(omnidirectional)->Name("OmnidirectionalErfc")->Apply(settings);

// Prints as the console reporter does, then the seconds per node of each tool at each
// count, from the medians.
class FiguresReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        seconds[run.run_name.function_name][std::stoi(run.run_name.args)] =
            run.GetAdjustedRealTime() / 1000.0 / kNodes;
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nSeconds per node on one thread (ProfileDistance 10):\n%8s %12s %16s\n",
                "samples", "cross-section", "omnidirectional");
    for (int samples : kSampleCounts) {
      const auto cross = seconds["CrossSectionErfc"].find(samples);
      const auto omni = seconds["OmnidirectionalErfc"].find(samples);
      if (cross != seconds["CrossSectionErfc"].end() &&
          omni != seconds["OmnidirectionalErfc"].end())
        std::printf("%8d %12.3f %16.3f\n", samples, cross->second, omni->second);
    }
  }

private:
  std::map<std::string, std::map<int, double>> seconds;
};

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // One core: the tools share their nodes out over ITK's threads.
  itk::MultiThreaderBase::SetGlobalMaximumNumberOfThreads(1);
  itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(1);
  image();
  FiguresReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
