#include "image/SigmaSeries.h"

#include "framework/ToolFailure.h"

#include <cmath>

double sigmaSeriesBase(double stdevMin, double stdevMax, uint32_t scales) {
  if (scales < 2)
    return 1.0; // one scale has no ratio; none has no scale
  return std::pow(stdevMax / stdevMin, 1.0 / static_cast<double>(scales - 1));
}

float sigmaOfScale(double stdevMin, double base, uint32_t i) {
  return static_cast<float>(std::pow(base, static_cast<double>(i)) * stdevMin);
}

namespace {

bool finitePositive(double value) {
  return value > 0.0 && !std::isinf(value); // false for a NaN too
}

} // namespace

void checkSigmaSeries(double stdevMin, double stdevMax, int32_t scales) {
  // An infinite sigma passes the Hessian's own check but smooths to nothing defined.
  if (!finitePositive(stdevMin))
    throw ToolFailure("Aborting: StdevMin must be a finite number greater than 0");
  if (scales < 2)
    return; // only the first scale is computed
  if (!finitePositive(stdevMax))
    throw ToolFailure("Aborting: StdevMax must be a finite number greater than 0");
  // The series runs monotonically from StdevMin to its last sigma, so checking the last
  // one covers every scale.
  const uint32_t count = static_cast<uint32_t>(scales);
  if (!finitePositive(
          sigmaOfScale(stdevMin, sigmaSeriesBase(stdevMin, stdevMax, count), count - 1)))
    throw ToolFailure("Aborting: StdevMax gives a scale whose sigma is not a finite number "
                      "greater than 0");
}
