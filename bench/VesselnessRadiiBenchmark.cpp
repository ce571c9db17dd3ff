// Vesselness-profile radii for 100,000 tree nodes at 5 scales on a 192^3 volume, split in
// its two parts: the five full-image Hessians, and the per-node part (the measure at each
// node voxel and scale, then the fit of each node's row). Ends with a summary of both.

#include "image/SigmaSeries.h"
#include "measure/RadiiEstimation.h"

#include "TubeVolumes.h"

#include <benchmark/benchmark.h>
#include <itkHessianRecursiveGaussianImageFilter.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkMultiThreaderBase.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using FloatImage = RadiiEstimation::FloatImage;

// 192^3 is 7,077,888 voxels per image, and each of the five scales keeps a full Hessian image.
constexpr unsigned kSide = 192;
constexpr unsigned kNodes = 100000;
constexpr unsigned kScales = 5;
// kPower is the exponent of the per-scale weight: at sigma 2.5 the weight is 2.5^2 = 6.25.
constexpr double kStdevMin = 0.5, kStdevMax = 2.5, kPower = 2.0;

// The fixed seed gives the same 16 tubes on every call, so volume() and nodes() build on the same
// axes; changing it in only one place would put the nodes off the tubes.
std::vector<Tube> makeTubes() {
  std::mt19937 random(2024);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<Tube> tubes(16);
  for (Tube& t : tubes) {
    double n = 0;
    for (int k = 0; k < 3; ++k) {
      // Axis points lie in the central 60% of each side, from 38.4 to 153.6, so s = 0 always lands
      // inside and the drawing loop in nodes() ends.
      t.p[k] = (0.2 + 0.6 * unit(random)) * kSide;
      t.d[k] = unit(random) - 0.5;
      n += t.d[k] * t.d[k];
    }
    for (double& c : t.d)
      c /= std::sqrt(n);
    t.radius = 1.0 + 3.0 * unit(random);
  }
  return tubes;
}

// Bright tubes over noise, 0..255 as the tool's working copy holds them.
FloatImage::Pointer volume() {
  static FloatImage::Pointer image = [] {
    auto result = FloatImage::New();
    result->SetRegions(FloatImage::RegionType(FloatImage::SizeType{{kSide, kSide, kSide}}));
    result->Allocate();
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> noise(0.0, 20.0);
    const std::vector<Tube> tubes = makeTubes();
    for (itk::ImageRegionIteratorWithIndex<FloatImage> it(result, result->GetBufferedRegion());
         !it.IsAtEnd(); ++it) {
      const auto index = it.GetIndex();
      double value = noise(random);
      const double position[3] = {double(index[0]), double(index[1]), double(index[2])};
      value += tubeSignal(tubes, position);
      // Summed tubes plus noise can pass 255 where tubes cross, for example 200 + 200 + 10, hence
      // the clamp.
      it.Set(static_cast<float>(std::min(255.0, value)));
    }
    return result;
  }();
  return image;
}

// Nodes on the tube axes, as a traced centreline gives them, inside the volume.
const std::vector<itk::Index<3>>& nodes() {
  static const std::vector<itk::Index<3>> result = [] {
    std::vector<itk::Index<3>> list;
    const std::vector<Tube> tubes = makeTubes();
    std::mt19937 random(77);
    // A draw of s in [-192, 192] along the axis reaches beyond the volume at both ends; such
    // points are rejected and drawn again.
    std::uniform_real_distribution<double> along(-1.0 * kSide, 1.0 * kSide);
    while (list.size() < kNodes) {
      // The tube follows the number of accepted nodes, so a rejected draw retries the same tube,
      // and each of the 16 tubes gets exactly 6,250 nodes.
      const Tube& t = tubes[list.size() % tubes.size()];
      const double s = along(random);
      itk::Index<3> voxel;
      bool inside = true;
      for (int k = 0; k < 3; ++k) {
        voxel[k] = std::lround(t.p[k] + s * t.d[k]);
        inside = inside && voxel[k] >= 0 && voxel[k] < static_cast<long>(kSide);
      }
      if (inside)
        list.push_back(voxel);
    }
    return list;
  }();
  return result;
}

using HessianImage = RadiiEstimation::HessianImage;
using HessianFilter = itk::HessianRecursiveGaussianImageFilter<FloatImage, HessianImage>;

// hessians(), fiveHessians() and fillTable all take the sigma of scale i from here, so each
// Hessian is paired with the weight of its own sigma.
double sigmaOf(unsigned i) {
  return sigmaOfScale(kStdevMin, sigmaSeriesBase(kStdevMin, kStdevMax, kScales), i);
}

// The five full-image Hessians, kept for the per-node part.
const std::vector<HessianImage::Pointer>& hessians() {
  // One filter per scale, so the five outputs stay distinct images; a single reused filter would
  // refill the same output.
  static const std::vector<HessianImage::Pointer> result = [] {
    std::vector<HessianImage::Pointer> list;
    for (unsigned i = 0; i < kScales; ++i) {
      auto filter = HessianFilter::New();
      filter->SetInput(volume());
      filter->SetSigma(sigmaOf(i));
      filter->Update();
      list.push_back(filter->GetOutput());
    }
    return list;
  }();
  return result;
}

// Scale i starts at column i of the kNodes × kScales table, with kScales passed as the step, so
// each node's five responses sit side by side in its row. For example, node 3 at scale 2 is entry
// 17.
void fillTable(std::vector<float>* table) {
  for (unsigned i = 0; i < kScales; ++i)
    RadiiEstimation::weightedSatoAtNodes(hessians()[i], nodes().data(), kNodes,
                                         std::pow(sigmaOf(i), kPower), table->data() + i, kScales);
}

// Filled once, so that nodeFits times only the fits, not the responses they read.
const std::vector<float>& table() {
  static const std::vector<float> result = [] {
    std::vector<float> t(static_cast<std::size_t>(kNodes) * kScales);
    fillTable(&t);
    return t;
  }();
  return result;
}

// As the matching runs them: one filter, a new sigma per scale.
void fiveHessians(benchmark::State& state) {
  FloatImage::Pointer image = volume();
  // A new filter each iteration keeps the first Update from being skipped as up to date; each
  // later SetSigma marks it changed, so all five scales are computed.
  for (auto _ : state) {
    auto filter = HessianFilter::New();
    filter->SetInput(image);
    for (unsigned i = 0; i < kScales; ++i) {
      filter->SetSigma(sigmaOf(i));
      filter->Update();
      benchmark::DoNotOptimize(filter->GetOutput()->GetBufferPointer());
    }
  }
}

void nodeResponses(benchmark::State& state) {
  // With one iteration per repetition, the first repetition would otherwise also time the building
  // of the Hessians and the nodes.
  hessians();
  nodes();
  std::vector<float> t(static_cast<std::size_t>(kNodes) * kScales);
  for (auto _ : state) {
    fillTable(&t);
    benchmark::DoNotOptimize(t.data());
  }
}

// table() is called before the loop, so its one-time fill falls outside the timing.
void nodeFits(benchmark::State& state) {
  const std::vector<float>& rows = table();
  std::vector<double> radii(kNodes);
  for (auto _ : state) {
    RadiiEstimation::radiiFromVesselnessProfiles(radii.data(), rows.data(), kNodes, kStdevMin,
                                                 kStdevMax, kScales, kPower);
    benchmark::DoNotOptimize(radii.data());
  }
}

// Same volume, nodes, sigma range, scale count and power as the parts, so the summary can set this
// time beside them.
void wholeMatching(benchmark::State& state) {
  FloatImage::Pointer image = volume();
  const std::vector<itk::Index<3>>& list = nodes();
  std::vector<double> radii(kNodes);
  for (auto _ : state) {
    RadiiEstimation::vesselnessProfileMatching(radii.data(), image, list.data(), kNodes, kStdevMin,
                                               kStdevMax, kScales, kPower);
    benchmark::DoNotOptimize(radii.data());
  }
}

double fastest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

// The machine may be shared: the fastest of several runs is the figure least disturbed.
void configure(benchmark::internal::Benchmark* b) {
  // One pass per repetition and three repetitions; only the fastest of the three is kept for the
  // summary.
  b->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1)
      ->Repetitions(3)
      ->ComputeStatistics("min", fastest);
}

// These names must match the strings looked up in PartsReporter::Finalize.
BENCHMARK(fiveHessians)->Name("FiveHessians")->Apply(configure);
BENCHMARK(nodeResponses)->Name("NodeResponses")->Apply(configure);
BENCHMARK(nodeFits)->Name("NodeFits")->Apply(configure);
BENCHMARK(wholeMatching)->Name("WholeMatching")->Apply(configure);

// Prints as the console reporter does, then the two parts from the fastest runs.
class PartsReporter : public benchmark::ConsoleReporter {
public:
  // Only the "min" aggregates are kept, so runs made without them print 0 ms in the summary.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min")
        m_Fastest[run.run_name.function_name] = run.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // A benchmark left out by a filter reads as 0.0, so its share of the summary shows as 0 ms.
    const double hessians = time("FiveHessians");
    const double responses = time("NodeResponses");
    const double fits = time("NodeFits");
    std::printf("Hessians (%u scales, %u^3 voxels): %.0f ms\n", kScales, kSide, hessians);
    // The per-node total is the sum of the two fastest times, for example 120 ms + 30 ms = 150 ms.
    std::printf("Per-node part (%u nodes x %u scales): %.0f ms = measure at node voxels "
                "%.0f ms + fits %.0f ms\n",
                kNodes, kScales, responses + fits, responses, fits);
    std::printf("Whole matching: %.0f ms\n", time("WholeMatching"));
  }

private:
  double time(const std::string& name) const {
    const auto found = m_Fastest.find(name);
    return found == m_Fastest.end() ? 0.0 : found->second;
  }
  std::map<std::string, double> m_Fastest;
};

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // ITK's Hessian filters are multithreaded, so the thread count is recorded with the results.
  benchmark::AddCustomContext(
      "ITK threads", std::to_string(itk::MultiThreaderBase::GetGlobalDefaultNumberOfThreads()));
  PartsReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
