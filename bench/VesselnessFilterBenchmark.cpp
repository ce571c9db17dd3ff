// One vesselness scale on a 256^3 float volume: the system's filter (which also computes
// eigenvectors) against ITK's Hessian3DToVesselnessMeasureImageFilter on the same Hessian.
// The Hessian is computed once, outside the timed part. Ends with the time ratios.

#include "image/itkScaffoldHessianToVesselnessFilter.h"

#include "TubeVolumes.h"

#include <benchmark/benchmark.h>
#include <itkHessian3DToVesselnessMeasureImageFilter.h>
#include <itkHessianRecursiveGaussianImageFilter.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkMultiThreaderBase.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using FloatImage = itk::Image<float, 3>;
using Ours = itk::ScaffoldHessianToVesselnessFilter<float>;
using TensorImage = Ours::InputImageType;
using Theirs = itk::Hessian3DToVesselnessMeasureImageFilter<float>;

// 256^3 is 16,777,216 voxels, held once as the float input volume and once as its Hessian.
constexpr unsigned kSide = 256;

// Bright tubes of several radii and directions over noise, fixed seed.
FloatImage::Pointer makeVolume() {
  auto image = FloatImage::New();
  image->SetRegions(FloatImage::RegionType(FloatImage::SizeType{{kSide, kSide, kSide}}));
  image->Allocate();
  // A single generator seeded once draws every tube parameter first and then one noise value per
  // voxel in iteration order, so the volume is the same on every run; changing the tube count or
  // the draw order changes every later value.
  std::mt19937 random(12345);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<Tube> tubes(12);
  for (Tube& t : tubes) {
    double n = 0;
    for (int k = 0; k < 3; ++k) {
      t.p[k] = unit(random) * kSide;
      t.d[k] = unit(random) - 0.5;
      n += t.d[k] * t.d[k];
    }
    // Each direction component is drawn from [-0.5, 0.5) before normalising to unit length; radii
    // fall in [1.5, 6.5).
    for (double& c : t.d)
      c /= std::sqrt(n);
    t.radius = 1.5 + 5.0 * unit(random);
  }
  for (itk::ImageRegionIteratorWithIndex<FloatImage> it(image, image->GetBufferedRegion());
       !it.IsAtEnd(); ++it) {
    const auto index = it.GetIndex();
    double value = 20.0 * unit(random);
    const double position[3] = {double(index[0]), double(index[1]), double(index[2])};
    // The tube values are summed without a clamp, so voxels where tubes cross can exceed 200 plus
    // the noise.
    value += tubeSignal(tubes, position);
    it.Set(static_cast<float>(value));
  }
  return image;
}

TensorImage* hessian() {
  // Built once, on the first call, and shared by all three benchmarks; each calls it before its
  // timed loop, so the Gaussian filtering is never timed.
  static TensorImage::Pointer result = [] {
    using Hessian = itk::HessianRecursiveGaussianImageFilter<FloatImage, TensorImage>;
    auto filter = Hessian::New();
    filter->SetInput(makeVolume());
    filter->SetSigma(1.0);
    filter->Update();
    TensorImage::Pointer out = filter->GetOutput();
    // Detaching the output lets it outlive the filter released at the end of the lambda, and stops
    // a downstream Update from re-running the Hessian filter.
    out->DisconnectPipeline();
    return out;
  }();
  // The static smart pointer keeps ownership for the whole program, so the raw pointer stays
  // valid.
  return result.GetPointer();
}

void itkSato(benchmark::State& state) {
  TensorImage* input = hessian();
  for (auto _ : state) {
    // A new filter each iteration makes every Update compute again; an up-to-date ITK filter would
    // skip the work after the first pass.
    auto filter = Theirs::New();
    filter->SetInput(input);
    filter->Update();
    benchmark::DoNotOptimize(filter->GetOutput()->GetBufferPointer());
  }
}

void oursWithMethod(benchmark::State& state, Ours::HessianToVesselnessMethod method) {
  TensorImage* input = hessian();
  for (auto _ : state) {
    auto filter = Ours::New();
    // Frangi needs its three parameters set through SetMethodFrangi; the other methods only select
    // the measure.
    if (method == Ours::Frangi)
      filter->SetMethodFrangi(1.0, 0.5, 0.5);
    else
      filter->SetMethod(method);
    filter->SetInput(input);
    filter->Update();
    benchmark::DoNotOptimize(filter->GetOutput()->GetBufferPointer());
  }
}

void oursSato(benchmark::State& state) {
  oursWithMethod(state, Ours::Sato);
}
void oursFrangi(benchmark::State& state) {
  oursWithMethod(state, Ours::Frangi);
}

// Never empty here, since every benchmark runs with 5 repetitions.
double fastest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

// The machine may be shared: the fastest of several runs is the figure least disturbed.
void configure(benchmark::internal::Benchmark* b) {
  // Wall-clock time covers the work done on ITK's worker threads, which the calling thread's CPU
  // time would miss. The "min" statistic produces the aggregate rows that RatioReporter reads.
  b->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Repetitions(5)
      ->ComputeStatistics("min", fastest);
}

// These names are the map keys in RatioReporter; renaming the ITK one without changing the lookup
// in Finalize drops the ratio lines without any error.
BENCHMARK(itkSato)->Name("ItkHessian3DToVesselness")->Apply(configure);
BENCHMARK(oursSato)->Name("ScaffoldSato")->Apply(configure);
BENCHMARK(oursFrangi)->Name("ScaffoldFrangi")->Apply(configure);

// Prints as the console reporter does, then each of ours relative to ITK's: fastest runs
// when there are repetitions, else the single runs.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  // Each name keeps its "min" aggregate in m_Fastest and the last repetition it reported in
  // m_Single.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min")
        m_Fastest[name] = run.GetAdjustedRealTime();
      else if (run.run_type == Run::RT_Iteration)
        m_Single[name] = run.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // The single runs are used only when no "min" aggregate arrived at all.
    const auto& times = m_Fastest.empty() ? m_Single : m_Fastest;
    const auto itk = times.find("ItkHessian3DToVesselness");
    if (itk == times.end())
      return;
    // The map is ordered by name, so ScaffoldFrangi prints before ScaffoldSato. A ratio above 1
    // means slower than ITK: 300 ms over 200 ms prints 1.50.
    for (const auto& [name, time] : times)
      if (name != itk->first)
        std::printf("%s / %s: %.2f (%.0f ms / %.0f ms)\n", name.c_str(), itk->first.c_str(),
                    time / itk->second, time, itk->second);
  }

private:
  std::map<std::string, double> m_Fastest, m_Single;
};

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The thread count goes into the context header, because the filters' times depend on it.
  benchmark::AddCustomContext(
      "ITK threads", std::to_string(itk::MultiThreaderBase::GetGlobalDefaultNumberOfThreads()));
  benchmark::AddCustomContext("volume", std::to_string(kSide) + "^3, sigma 1");
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
