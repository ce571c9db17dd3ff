// The three level-set tools on a 128^3 volume of a bright ball, each against
// the plain ITK pipeline at origin 0 on a float copy made in the loop, as the
// tool makes its working copy. The tool path runs
// up to the image it hands to appendImage (working copy, pipeline in index
// space, rescale); the file write is not part of it. Each runs five times,
// interleaved with the others; the summary compares the fastest runs.

#include "fixtures/BallVolume.h"
#include "fixtures/BareLevelSets.h"
#include "framework/ImageWithInfo.h"
#include "image/ChanVeseSegmentation.h"
#include "image/LevelSetCurves.h"

#include "ToolAgainstReference.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using FloatImage = barelevelsets::Image;

constexpr unsigned kSide = 128;
const ballvolume::Ball kBall = {{kSide, kSide, kSide}, {64.0, 60.0, 66.0}, 24.0};
const itk::Index<3u> kSeed = {{64, 60, 66}};

struct Inputs {
  std::vector<uint8_t> voxels = ballvolume::blurredBall(kBall);
  StoredImage::Pointer stored;
  Inputs() {
    stored = StoredImage::New();
    StoredImage::SizeType size = {{kSide, kSide, kSide}};
    stored->SetRegions(StoredImage::RegionType(size));
    stored->Allocate();
    std::copy(voxels.begin(), voxels.end(), stored->GetBufferPointer());
  }
  // A fresh one for every run: the curves pipeline changes its input's spacing.
  FloatImage::Pointer asFloat() const { return ballvolume::floatImage(kBall, voxels); }
};

const Inputs& inputs() {
  static const Inputs shared;
  return shared;
}

// The Chan-Vese tools' defaults but for a start of 5 voxels: from a start of
// one voxel the sparse filter does not grow in a volume this large (the
// regularised Heaviside's tails give the far background most of the inside
// mean). The curves tool as a user would segment a bright ball.
barelevelsets::ChanVeseSettings chanVeseSettings() {
  barelevelsets::ChanVeseSettings s;
  s.initialDistance = 5.0f;
  return s;
}

ChanVeseParameters chanVeseParameters() {
  const barelevelsets::ChanVeseSettings s = chanVeseSettings();
  return {static_cast<int32_t>(s.iterations),
          s.initialDistance,
          s.rms,
          s.epsilon,
          s.curvatureWeight,
          s.areaWeight,
          s.reinitializationWeight,
          s.volumeWeight,
          s.volume,
          s.lambda1,
          s.lambda2};
}

CurvesParameters curvesParameters() {
  const barelevelsets::CurvesSettings s = barelevelsets::brightBallCurves();
  return {s.initialDistance,
          s.propagationScaling,
          s.sigma,
          s.alpha,
          s.beta,
          s.thresholdLower,
          s.thresholdUpper,
          s.thresholdOutside,
          s.thresholdInside,
          s.sigmoidMin,
          s.sigmoidMax,
          s.curvatureScaling,
          s.advectionScaling,
          s.rms,
          static_cast<int32_t>(s.iterations),
          s.smoothingTimeStep,
          static_cast<int32_t>(s.smoothingIterations),
          s.smoothingConductance};
}

void denseTool(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(
        chanVeseImage(ChanVeseFilter::Dense, inputs().stored, kSeed, chanVeseParameters())
            .GetPointer());
}

void denseBare(benchmark::State& state) {
  for (auto _ : state) {
    FloatImage::Pointer image = inputs().asFloat();
    benchmark::DoNotOptimize(
        barelevelsets::chanVeseDense(image, kSeed, chanVeseSettings()).GetPointer());
  }
}

void sparseTool(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(
        chanVeseImage(ChanVeseFilter::Sparse, inputs().stored, kSeed, chanVeseParameters())
            .GetPointer());
}

void sparseBare(benchmark::State& state) {
  for (auto _ : state) {
    FloatImage::Pointer image = inputs().asFloat();
    benchmark::DoNotOptimize(
        barelevelsets::chanVeseSparse(image, kSeed, chanVeseSettings()).GetPointer());
  }
}

void curvesTool(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(curvesImage(inputs().stored, kSeed, curvesParameters()).GetPointer());
}

void curvesBare(benchmark::State& state) {
  for (auto _ : state) {
    FloatImage::Pointer image = inputs().asFloat();
    benchmark::DoNotOptimize(
        barelevelsets::curves(image, kSeed, barelevelsets::brightBallCurves()).GetPointer());
  }
}

} // namespace

int main(int argc, char** argv) {
  // A run takes seconds: one iteration per repetition.
  return runToolReferencePairs(
      argc, argv,
      {
          {"LevelSetChanVeseDense", denseTool, "plain ITK pipeline", denseBare},
          {"LevelSetChanVeseSparse", sparseTool, "plain ITK pipeline", sparseBare},
          {"LevelSetCurves", curvesTool, "plain ITK pipeline", curvesBare},
      },
      "tool (128^3)", [](benchmark::internal::Benchmark* b) { b->Iterations(1)->Repetitions(5); },
      [] { inputs(); });
}
