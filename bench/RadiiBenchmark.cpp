// The erfc edge fits of the radius tools: fits per second per thread; the time of one fit
// against the residual evaluations it makes, replayed on their own (the fit's floor); and
// the whole run of RadiiFromCrossSectionErfcMatching on 10,000 nodes (25 tubes of radius
// 4, nodes 0.5 apart) with 8 threads, as a batch script starts it. The other ray and erfc
// tools run on the same nodes for comparison, the binary ones on the tubes thresholded at
// their radius.

#include "io/ImageIoFactories.h"
#include "fixtures/Ob4Run.h"
#include "fixtures/TempDir.h"
#include "fixtures/TestImages.h"
#include "measure/ProfileSampler.h"
#include "measure/RadiiEstimation.h"
#include "measure/RadiusGeometry.h"
#include "tree/Tree.h"

#include <benchmark/benchmark.h>
#include <dlib/optimization.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using FloatImage = RadiiEstimation::FloatImage;

constexpr double kTubeRadius = 4.0;
constexpr unsigned kGrid = 5;   // 5 x 5 tubes along z
constexpr unsigned kPitch = 20; // voxels between tube axes
constexpr unsigned kNodesPerTube = 400;
constexpr double kNodeStep = 0.5;
constexpr unsigned kVolumeSide = kGrid * kPitch;
const Size3 kVolume = {kVolumeSide, kVolumeSide, 205};

double axisOf(unsigned i) {
  return kPitch / 2.0 + kPitch * i + 0.3;
}

// Grey tubes: 20 outside, 220 inside, the wall blurred as by a Gaussian of one voxel.
double tubeValue(double x, double y) {
  const double cx = axisOf(static_cast<unsigned>(std::min(kGrid - 1.0, std::floor(x / kPitch))));
  const double cy = axisOf(static_cast<unsigned>(std::min(kGrid - 1.0, std::floor(y / kPitch))));
  const double r = std::hypot(x - cx, y - cy);
  return 20.0 + 100.0 * std::erfc((r - kTubeRadius) / std::sqrt(2.0));
}

std::vector<uint8_t> tubeVoxels() {
  std::vector<uint8_t> voxels;
  voxels.reserve(static_cast<size_t>(kVolume[0]) * kVolume[1] * kVolume[2]);
  for (unsigned z = 0; z < kVolume[2]; ++z)
    for (unsigned y = 0; y < kVolume[1]; ++y)
      for (unsigned x = 0; x < kVolume[0]; ++x)
        voxels.push_back(static_cast<uint8_t>(std::lround(tubeValue(x, y))));
  return voxels;
}

// One branch per tube along its axis, kNodesPerTube nodes kNodeStep apart.
Tree tubeTree() {
  Tree tree;
  for (unsigned j = 0; j < kGrid; ++j)
    for (unsigned i = 0; i < kGrid; ++i) {
      BasicBranch branch;
      for (unsigned k = 0; k < kNodesPerTube; ++k) {
        NodeIn3D n;
        n.x = axisOf(i);
        n.y = axisOf(j);
        n.z = 2.0 + kNodeStep * k;
        n.connections = k == 0 || k + 1 == kNodesPerTube ? 1 : 2;
        branch.nodeIndices.push_back(static_cast<uint32_t>(tree.nodes.size()));
        tree.nodes.push_back(n);
      }
      tree.branches.push_back(branch);
    }
  return tree;
}

// The profiles the cross-section tool fits at the first nodes of one tube: its 16 fan
// directions, 20 samples over 10.
const std::vector<std::vector<double>>& profiles() {
  static const std::vector<std::vector<double>> result = [] {
    auto image = FloatImage::New();
    image->SetRegions(FloatImage::RegionType(FloatImage::SizeType{{kPitch, kPitch, 40}}));
    image->Allocate();
    for (long z = 0; z < 40; ++z)
      for (long y = 0; y < static_cast<long>(kPitch); ++y)
        for (long x = 0; x < static_cast<long>(kPitch); ++x)
          image->SetPixel({{x, y, z}}, static_cast<float>(std::lround(tubeValue(x, y))));
    const ProfileSampler sampler(image, 20, 10.0);
    std::vector<Vector3> fan(16);
    findOrthogonalDirections({0, 0, 1}, &fan);
    std::vector<std::vector<double>> list;
    for (int k = 0; k < 32; ++k) {
      NodeIn3D n;
      // Off the axis by up to half a voxel, as traced centrelines are.
      n.x = axisOf(0) + 0.5 * std::sin(0.7 * k);
      n.y = axisOf(0) + 0.5 * std::cos(1.3 * k);
      n.z = 4.0 + 0.5 * k;
      for (const Vector3& d : fan) {
        list.emplace_back(20);
        sampler.sample(n, d, list.back().data());
      }
    }
    return list;
  }();
  return result;
}

void fits(benchmark::State& state) {
  const std::vector<std::vector<double>>& list = profiles();
  for (auto _ : state)
    for (const std::vector<double>& p : list)
      benchmark::DoNotOptimize(erfcMatchingSingle(p));
}

// Every residual evaluation of the fits of all profiles, as the solver asked for them.
struct Evaluation {
  const ErfcSample* sample;
  ErfcParameters params;
};

struct Recording {
  std::vector<std::vector<ErfcSample>> data;
  std::vector<Evaluation> evaluations;
};

const Recording& recording() {
  static const Recording result = [] {
    Recording r;
    const std::vector<std::vector<double>>& list = profiles();
    r.data.resize(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      std::vector<ErfcSample>& data = r.data[i];
      data.resize(list[i].size());
      for (size_t L = 0; L < data.size(); ++L) {
        data[L].first(0) = static_cast<double>(L);
        data[L].second = list[i][L];
      }
      auto logged = [&r](const ErfcSample& s, const ErfcParameters& p) {
        r.evaluations.push_back({&s, p});
        return residualErfc(s, p);
      };
      // The fit's own set-up, with every evaluation logged.
      ErfcParameters params;
      params = 1.0, 0.5, 1.0;
      dlib::solve_least_squares_lm(dlib::objective_delta_stop_strategy(1e-7), logged,
                                   dlib::derivative(logged, 1e-7), data, params, 1.0);
      if (params(2) != erfcMatchingSingle(list[i]))
        std::fprintf(stderr, "recorded fit %zu differs from the tool's fit\n", i);
    }
    return r;
  }();
  return result;
}

void residualEvaluations(benchmark::State& state) {
  const Recording& r = recording();
  for (auto _ : state) {
    double sum = 0;
    for (const Evaluation& e : r.evaluations)
      sum += residualErfc(*e.sample, e.params);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["evaluations/fit"] =
      static_cast<double>(r.evaluations.size()) / static_cast<double>(r.data.size());
}

// The input files of the whole runs, written once.
struct RunFiles {
  TempDir dir;
  std::string image = dir.file("tubes.nii");
  std::string binary = dir.file("tubes-binary.nii");
  std::string tree = dir.file("tubes.txt");
  RunFiles() {
    registerImageIoFactories();
    const std::vector<uint8_t> grey = tubeVoxels();
    writeVolume<uint8_t>(image, kVolume, grey);
    // The grey value at the tube radius is 20 + 100 erfc(0) = 120.
    std::vector<uint8_t> inside(grey.size());
    std::transform(grey.begin(), grey.end(), inside.begin(),
                   [](uint8_t v) { return static_cast<uint8_t>(v >= 120 ? 255 : 0); });
    writeVolume<uint8_t>(binary, kVolume, inside);
    tubeTree().save(tree.c_str(), 0);
  }
};

const RunFiles& runFiles() {
  static const RunFiles files;
  return files;
}

void wholeRun(benchmark::State& state, const char* tool, bool binaryImage) {
  const RunFiles& files = runFiles();
  const std::string threads = std::to_string(state.range(0));
  for (auto _ : state) {
    const Ob4Result r =
        runOb4console({"-a", tool, "-i", binaryImage ? files.binary : files.image, "-t",
                       files.tree, "-o", files.dir.file("out.txt"), "-n", threads});
    if (r.exitCode != 0)
      state.SkipWithError(("ob4console failed: " + r.err).c_str());
  }
}

double fastest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

// The machine may be shared: each runs several times, interleaved with the others (see
// main), and the fastest run is the figure least disturbed.
void repeated(benchmark::internal::Benchmark* b, int repetitions) {
  b->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Repetitions(repetitions)
      ->ComputeStatistics("min", fastest);
}

// One iteration fits all profiles: with n threads, each thread takes a share of the
// iterations, and the time per iteration is the wall time over all of them.
BENCHMARK(fits)->Name("Fits")->ThreadRange(1, 8)->Apply([](auto* b) { repeated(b, 9); });
BENCHMARK(residualEvaluations)->Name("ResidualEvaluationsOfTheFits")->Apply([](auto* b) {
  repeated(b, 9);
});
// The tools, as the benchmark names and the summary give them.
struct WholeRunTool {
  const char* benchmark;
  const char* tool;
  bool binaryImage;
  const char* limit;
};
constexpr WholeRunTool kWholeRuns[] = {
    {"WholeRunCrossSectionErfc10000Nodes", "RadiiFromCrossSectionErfcMatching", false,
     " (limit 4 s)"},
    {"WholeRunOmnidirectionalErfc10000Nodes", "RadiiFromOmnidirectionalErfcMatching", false, ""},
    {"WholeRunBinaryCrossSection10000Nodes", "RadiiFromBinaryCrossSection", true, ""},
    {"WholeRunBinaryOmnidirectional10000Nodes", "RadiiFromBinaryOmnidirectional", true, ""},
};

void registerWholeRuns() {
  for (const WholeRunTool& run : kWholeRuns)
    benchmark::RegisterBenchmark(run.benchmark, wholeRun, run.tool, run.binaryImage)
        ->Arg(8)
        ->Iterations(1)
        ->Apply([](auto* b) { repeated(b, 3); });
}

// Prints as the console reporter does, then the summary figures, from the
// fastest runs.
class FiguresReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min")
        fastestMs[{run.run_name.function_name, run.threads}] = run.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double count = static_cast<double>(profiles().size());
    const double fit = 1000.0 * find("Fits", 1) / count;
    const double floor = 1000.0 * find("ResidualEvaluationsOfTheFits", 1) / count;
    std::printf("\nOne fit: %.1f us; the %.0f residual evaluations it makes, alone: %.1f us; "
                "ratio %.2f (limit 1.3)\n",
                fit, static_cast<double>(recording().evaluations.size()) / count, floor,
                floor > 0 ? fit / floor : 0.0);
    for (int threads = 1; threads <= 8; threads *= 2) {
      const double ms = find("Fits", threads);
      if (ms > 0)
        std::printf("%d thread(s): %.0f fits/s per thread\n", threads,
                    count / (ms / 1000.0) / threads);
    }
    for (const WholeRunTool& run : kWholeRuns)
      std::printf("%s, 10,000 nodes, -n 8: %.2f s%s\n", run.tool, find(run.benchmark, 1) / 1000.0,
                  run.limit);
  }

private:
  double find(const std::string& name, int64_t threads) const {
    const auto found = fastestMs.find({name, threads});
    return found == fastestMs.end() ? 0.0 : found->second;
  }
  std::map<std::pair<std::string, int64_t>, double> fastestMs;
};

} // namespace

int main(int argc, char** argv) {
  // A flag given on the command line still wins.
  std::vector<char*> arguments(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  arguments.insert(arguments.begin() + 1, interleave);
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  registerWholeRuns();
  recording(); // the inputs are made before anything is timed
  runFiles();
  FiguresReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
