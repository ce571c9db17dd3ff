/*
 * Registers the vesselness-profile radius tool with the range and count of the Gaussian scales and
 * the sigma power. A run checks the scale count and the sigma series, converts the current image
 * to float, and lets RadiiEstimation::RadiiFromVesselnessProfile fit every node. It then warns on
 * stderr about nodes outside the image and appends the result tree in red.
 */
#include "framework/ObTool.h"
#include "framework/ToolFailure.h"
#include "framework/Tq2Itk.h"
#include "image/SigmaSeries.h"
#include "measure/RadiiEstimation.h"
#include "tree/Tree.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Refuses, before any filter runs, a scale count the table cannot hold.
void checkScales(int32_t scales) {
  // A negative count is refused here, so the unsigned cast at the estimation call only ever gets a
  // value from 0 to kMostScales.
  if (scales < 0 || scales > kMostScales)
    throw ToolFailure("Aborting: Scales must be between 0 and " + std::to_string(kMostScales));
}

} // namespace

OB_TOOL(RadiiFromMultiscaleVesselness)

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
  const ImageWithInfo& source = requireCurrentImage();
  const int32_t scales = getIntParameter("Scales");
  const double stdevMin = getFloatParameter("StdevMin");
  const double stdevMax = getFloatParameter("StdevMax");
  const double power = getFiniteFloatParameter("StdevPower");
  checkScales(scales);
  // StdevMin is the radius without scales, so it must be usable even then.
  checkSigmaSeries(stdevMin, stdevMax, scales);

  Tq2Itk<float>::FloatImage::Pointer image = Tq2Itk<float>::getItk(source.itkImage);
  // The estimation fills this with the number of nodes whose voxel lies outside the image.
  unsigned int outside = 0;
  Tree result = RadiiEstimation::RadiiFromVesselnessProfile(
      tree, image, stdevMin, stdevMax, static_cast<unsigned int>(scales), power, &outside);
  if (outside > 0) {
    // stdout is flushed first so that output already buffered there is written before the warning.
    std::fflush(stdout);
    std::fprintf(stderr,
                 "Warning: %u of %u tree nodes lie outside the image and keep their input "
                 "radii.\n",
                 outside, result.nodeCount());
  }
  appendResultTree(result, kTreeColourRed);
  return true;
}
