/*
 * Estimates a radius for each tree node from how a scale-weighted Sato vesselness at the node's
 * voxel changes over a series of Gaussian sigmas. RadiiFromVesselnessProfile maps nodes to voxels
 * and skips those outside the image. vesselnessProfileResponses then runs one Hessian update per
 * sigma and fills a node-by-scale table. radiiFromVesselnessProfiles fits the model to the run of
 * samples around each row's peak, with rows in parallel, and takes the fitted scale as the radius.
 * All fits read the exponent in modelVesselnessPower.
 */
#include "measure/RadiiEstimation.h"

#include "image/SigmaSeries.h"
#include "image/itkScaffoldHessianToVesselnessFilter.h"
#include "measure/ParallelNodes.h"
#include "tree/Tree.h"

#include "itkHessianRecursiveGaussianImageFilter.h"
#include "itkMacro.h"

#include <dlib/optimization.h>

#include <cmath>
#include <cstddef>
#include <sstream>

namespace {

using FloatImage = RadiiEstimation::FloatImage;
using HessianImage = RadiiEstimation::HessianImage;
using HessianFilter = itk::HessianRecursiveGaussianImageFilter<FloatImage, HessianImage>;
using VesselnessFilter = itk::ScaffoldHessianToVesselnessFilter<float>;
using Sample = std::pair<dlib::matrix<double, 1, 1>, double>;
using Parameters = dlib::matrix<double, 2, 1>;

} // namespace

// Every fit reads this value, so it may only be written while no fit runs.
double modelVesselnessPower = 3.0;

// params(1) sets the scale d. b is largest where sigma equals d and falls off as sigma moves away
// in either direction, and q rises from 0 toward 1 as sigma grows relative to d. a grows with both
// parameters and with sigma to the power modelVesselnessPower - 3.
double modelVesselness(const dlib::matrix<double, 1, 1>& sigmaValue, const Parameters& params) {
  const double sigma = sigmaValue(0);
  const double d = 0.0341071 * params(1);
  const double f = sigma / d;
  const double a = 9.674351 * params(0) * params(1) * std::pow(sigma, modelVesselnessPower - 3.0);
  const double offCentre = f - d / sigma;
  const double b = 17.288712 / std::sqrt(298.899562618944 * (offCentre * offCentre) + 1.0);
  const double q = std::pow(f * f / (1.0 + f * f), 432.0);
  return b * a * q;
}

double residualVesselness(const Sample& sample, const Parameters& params) {
  return modelVesselness(sample.first, params) - sample.second;
}

// Rounds position / spacing by adding 0.5 and truncating toward zero. For example, x = 2.6 with
// spacing 1 gives 3.1 and index 3, while x = -0.7 gives -0.2 and index 0.
bool RadiiEstimation::nodeVoxel(double x, double y, double z,
                                const FloatImage::SpacingType& spacing, itk::Index<3>* voxel) {
  const double position[3] = {x, y, z};
  for (unsigned axis = 0; axis < 3; ++axis) {
    const double shifted = position[axis] / spacing[axis] + 0.5;
    // Beyond this (or NaN) the conversion to a 64-bit index is undefined.
    if (!(std::abs(shifted) < 9.0e18))
      return false;
    (*voxel)[axis] = static_cast<itk::IndexValueType>(shifted); // truncates toward zero
  }
  return true;
}

// Writes node n's weighted response to out[n * stride], which is one column of the caller's table.
// The eigen analysis and measure constants are made once and only read by the parallel workers,
// and each worker writes only its own entries.
void RadiiEstimation::weightedSatoAtNodes(const HessianImage* hessian, const itk::Index<3>* nodes,
                                          unsigned int count, double weight, float* out,
                                          std::size_t stride) {
  // The measure is evaluated at the node voxels alone, with the filter's own per-voxel
  // function: the value a one-voxel update of the filter gives, without the cost of a
  // pipeline update per node.
  auto sato = VesselnessFilter::New();
  sato->SetParam1(0.5);
  sato->SetParam2(2.0);
  sato->SetMethod(VesselnessFilter::Sato);
  const VesselnessFilter* measure = sato;
  const VesselnessFilter::EigenAnalysisType eigenAnalysis = sato->MakeEigenAnalysis();
  const VesselnessFilter::MeasureConstants constants = sato->ComputeMeasureConstants();
  const HessianImage::PixelType* buffer = hessian->GetBufferPointer();
  forEachNode(count, [&](std::size_t n, unsigned int) {
    const float v = static_cast<float>(measure->EvaluateAtTensor(
        buffer[hessian->ComputeOffset(nodes[n])], eigenAnalysis, constants));
    out[n * stride] = static_cast<float>(weight * static_cast<double>(v));
  });
}

std::vector<float> RadiiEstimation::vesselnessProfileResponses(FloatImage::Pointer image,
                                                               const itk::Index<3>* nodes,
                                                               unsigned int count, double stdevMin,
                                                               double stdevMax, unsigned int scales,
                                                               double power) {
  const FloatImage::RegionType region = image->GetLargestPossibleRegion();
  // Every node is checked before any filtering, so an outside node throws an ITK exception naming
  // its number and voxel before any Hessian update runs.
  for (unsigned int n = 0; n < count; ++n) {
    if (!region.IsInside(nodes[n])) {
      std::ostringstream message;
      message << "Node " << n << " at voxel " << nodes[n] << " lies outside the image";
      itkGenericExceptionMacro(<< message.str());
    }
  }
  // The table is row-major: node n's response at scale i is table[n * scales + i], with the size
  // multiplied in size_t.
  std::vector<float> table(static_cast<std::size_t>(count) * scales);
  if (scales == 0)
    return table;

  auto hessian = HessianFilter::New();
  hessian->SetInput(image);
  const double scaleBase = sigmaSeriesBase(stdevMin, stdevMax, scales);
  for (unsigned int i = 0; i < scales; ++i) {
    const double sigma = sigmaOfScale(stdevMin, scaleBase, i);
    hessian->SetSigma(sigma);
    hessian->Update();
    weightedSatoAtNodes(hessian->GetOutput(), nodes, count, std::pow(sigma, power),
                        table.data() + i, scales);
  }
  return table;
}

// Example: the row 1, 3, 5, 5, 2, 4 peaks at index 2, the first 5. The run extends outward while
// each step does not rise, reaching index 4 on the right and index 0 on the left.
RadiiEstimation::ProfileRun RadiiEstimation::vesselnessProfileRun(const float* row,
                                                                  unsigned int scales) {
  // The first of equal maxima wins; a row without a positive value peaks at scale 0.
  ProfileRun run;
  for (unsigned int i = 0; i < scales; ++i) {
    if (static_cast<double>(row[i]) > run.max) {
      run.max = row[i];
      run.peak = i;
    }
  }
  run.last = run.peak;
  while (run.last + 1 < scales && row[run.last + 1] <= row[run.last])
    ++run.last;
  run.first = run.peak;
  while (run.first > 0 && row[run.first - 1] <= row[run.first])
    --run.first;
  return run;
}

namespace {

// The radius of one row. The fit reads modelVesselnessPower; it is set to *power first
// when power is not null, else the caller has set it.
double radiusOfRow(const float* row, double stdevMin, double scaleBase, unsigned int scales,
                   const double* power) {
  if (scales == 0)
    return stdevMin;
  const RadiiEstimation::ProfileRun run = RadiiEstimation::vesselnessProfileRun(row, scales);
  const double sigmaPeak = stdevMin * std::pow(scaleBase, static_cast<double>(run.peak));
  if (run.last - run.first <= 1)
    return sigmaPeak; // fewer than three samples fit nothing

  std::vector<Sample> samples;
  for (unsigned int i = run.first; i <= run.last; ++i) {
    Sample sample;
    sample.first(0) = sigmaOfScale(stdevMin, scaleBase, i);
    sample.second = row[i];
    samples.push_back(sample);
  }
  // The fit starts from the peak value as amplitude and the peak's sigma as scale.
  Parameters params;
  params(0) = run.max;
  params(1) = sigmaPeak;
  if (power != nullptr)
    modelVesselnessPower = *power;
  try {
    // The solver stops when the objective changes by less than 1e-8, uses a numerical derivative
    // with step 1e-7, and starts with a trust radius of 1.0. Any exception from the fit falls back
    // to the peak's sigma.
    dlib::solve_least_squares(dlib::objective_delta_stop_strategy(1e-8), residualVesselness,
                              dlib::derivative(residualVesselness, 1e-7), samples, params, 1.0);
  } catch (...) {
    return sigmaPeak;
  }
  // The model keeps its value when both parameters change sign.
  return std::abs(params(1));
}

} // namespace

double RadiiEstimation::radiusFromVesselnessProfile(const float* row, double stdevMin,
                                                    double scaleBase, unsigned int scales,
                                                    double power) {
  // This passes its power so that the fit sets modelVesselnessPower itself, which changes the
  // exponent for any fit that reads it at the same time.
  return radiusOfRow(row, stdevMin, scaleBase, scales, &power);
}

void RadiiEstimation::radiiFromVesselnessProfiles(double* radii, const float* table,
                                                  unsigned int count, double stdevMin,
                                                  double stdevMax, unsigned int scales,
                                                  double power) {
  const double scaleBase = sigmaSeriesBase(stdevMin, stdevMax, scales);
  // The fits run side by side; the power they read is set once, before any of them.
  modelVesselnessPower = power;
  // Passing a null power keeps the workers from writing the shared exponent; each worker writes
  // only radii[n].
  forEachNode(count, [&](std::size_t n, unsigned int) {
    radii[n] = radiusOfRow(table + static_cast<std::size_t>(n) * scales, stdevMin, scaleBase,
                           scales, nullptr);
  });
}

void RadiiEstimation::vesselnessProfileMatching(double* radii, FloatImage::Pointer image,
                                                const itk::Index<3>* nodes, unsigned int count,
                                                double stdevMin, double stdevMax,
                                                unsigned int scales, double power) {
  const std::vector<float> table =
      vesselnessProfileResponses(image, nodes, count, stdevMin, stdevMax, scales, power);
  radiiFromVesselnessProfiles(radii, table.data(), count, stdevMin, stdevMax, scales, power);
}

Tree RadiiEstimation::RadiiFromVesselnessProfile(const Tree* tree, FloatImage::Pointer image,
                                                 double stdevMin, double stdevMax,
                                                 unsigned int scales, double power,
                                                 unsigned int* outsideCount) {
  Tree result;
  result.nodes = tree->nodes;
  result.branches = tree->branches;
  const FloatImage::SpacingType spacing = image->GetSpacing();
  const FloatImage::RegionType region = image->GetLargestPossibleRegion();
  // A node whose voxel is outside the image has no response to match; it keeps its radius
  // rather than failing the whole tree.
  std::vector<itk::Index<3>> voxels;
  // measured[k] is the node index for voxels[k] and radii[k], so the results are written back in
  // the same order.
  std::vector<unsigned int> measured;
  for (unsigned int i = 0; i < result.nodeCount(); ++i) {
    const NodeIn3D& node = result.nodes[i];
    itk::Index<3> voxel;
    // nodeVoxel refuses NaN or huge coordinates, and the region test leaves only voxels that the
    // responses step accepts, so that step does not throw for this tree.
    if (nodeVoxel(node.x, node.y, node.z, spacing, &voxel) && region.IsInside(voxel)) {
      voxels.push_back(voxel);
      measured.push_back(i);
    }
  }
  std::vector<double> radii(voxels.size());
  vesselnessProfileMatching(radii.data(), image, voxels.data(),
                            static_cast<unsigned int>(voxels.size()), stdevMin, stdevMax, scales,
                            power);
  for (std::size_t k = 0; k < measured.size(); ++k)
    result.setRadius(measured[k], radii[k]);
  if (outsideCount != nullptr)
    *outsideCount = result.nodeCount() - static_cast<unsigned int>(measured.size());
  return result;
}
