#include "measure/RadiiFromMultiscaleVesselness.h"

#include "framework/ToolFailure.h"
#include "framework/Tq2Itk.h"
#include "measure/RadiiEstimation.h"
#include "tree/Tree.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// The response table holds a row of Scales values for every node.
constexpr int32_t kMostScales = 1000;

bool finitePositive(double value) {
  return value > 0.0 && !std::isinf(value); // false for a NaN too
}

// Refuses, before any filter runs, a scale count the table cannot hold and every sigma of
// the series that is not a finite number above zero. StdevMin is the radius without
// scales, so it must be one even then.
void checkSettings(int32_t scales, double stdevMin, double stdevMax) {
  if (scales < 0 || scales > kMostScales)
    throw ToolFailure("Aborting: Scales must be between 0 and " + std::to_string(kMostScales));
  if (!finitePositive(stdevMin))
    throw ToolFailure("Aborting: StdevMin must be a finite number greater than 0");
  if (scales < 2)
    return;
  if (!finitePositive(stdevMax))
    throw ToolFailure("Aborting: StdevMax must be a finite number greater than 0");
  // The series runs monotonically from StdevMin to its last sigma.
  const unsigned int count = static_cast<unsigned int>(scales);
  const double base = RadiiEstimation::vesselnessScaleBase(stdevMin, stdevMax, count);
  if (!finitePositive(RadiiEstimation::vesselnessSigma(stdevMin, base, count - 1)))
    throw ToolFailure("Aborting: StdevMax gives a scale whose sigma is not a finite number "
                      "greater than 0");
}

} // namespace

void RadiiFromMultiscaleVesselness::initialize() {
  createMethod("Estimates radii at every point of existing tree by matching vesselness profile");
  createParameter("StdevMin", "f;0.5;0.1;100.0", "Minimum standard deviation for Gaussian window");
  createParameter("StdevMax", "f;2.5;0.1;100.0", "Maximum standard deviation for Gaussian window");
  createParameter("Scales", "i;5;2;100", "Number of scales and points for matching");
  createParameter("StdevPower", "f;2.0;0.0;3.0",
                  "Matches vesselness multiplied by the standard deviation to this power");
}

bool RadiiFromMultiscaleVesselness::runMethod() {
  Tree* tree = getCurrentTree();
  ImageWithInfo* source = getCurrentImage();
  if (tree == nullptr || source == nullptr)
    return false;
  const int32_t scales = getIntParameter("Scales");
  const double stdevMin = getFloatParameter("StdevMin");
  const double stdevMax = getFloatParameter("StdevMax");
  const double power = getFloatParameter("StdevPower");
  checkSettings(scales, stdevMin, stdevMax);

  Tq2Itk<float>::FloatImage::Pointer image = Tq2Itk<float>::getItk(source->itkImage);
  unsigned int outside = 0;
  Tree result = RadiiEstimation::RadiiFromVesselnessProfile(
      tree, image, stdevMin, stdevMax, static_cast<unsigned int>(scales), power, &outside);
  if (outside > 0) {
    std::fflush(stdout);
    std::fprintf(stderr,
                 "Warning: %u of %u tree nodes lie outside the image and keep their input "
                 "radii.\n",
                 outside, result.nodeCount());
  }
  appendTree(result, getObjectsName(), 0xFF0000);
  return true;
}
