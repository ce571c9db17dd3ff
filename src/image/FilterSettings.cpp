#include "image/FilterSettings.h"

#include "util/NumberFormat.h"
#include "framework/ToolFailure.h"

#include <cfloat>
#include <cmath>

unsigned char eightBitThreshold(int32_t value) {
  // Every int32 rounds to a float of magnitude at most 2^31, which int64 holds;
  // its low 8 bits are those of the 32-bit truncation.
  const int64_t truncated = static_cast<int64_t>(static_cast<float>(value));
  return static_cast<unsigned char>(truncated & 0xff);
}

namespace {

// The largest radius whose (2r+1)^3 box still counts in 64 bits:
// 2642245^3 < 2^64 <= 2642246^3.
constexpr uint64_t kLargestBoxSide = 2642245;
constexpr float kFirstTooLargeRadius = static_cast<float>((kLargestBoxSide - 1) / 2 + 1);

} // namespace

bool isUsableRadius(float radius) {
  // NaN fails both comparisons.
  return radius > -1.0f && radius < kFirstTooLargeRadius;
}

itk::SizeValueType ballRadiusInVoxels(const std::string& name, float radius) {
  if (!isUsableRadius(radius))
    throw ToolFailure("Aborting: Parameter " + name + "=" + formatNumber(radius) +
                      " is not a valid radius");
  return static_cast<itk::SizeValueType>(radius);
}

double varianceOfSigma(float sigma) {
  const float squared = sigma * sigma;
  return static_cast<double>(squared);
}

void requireFiniteGaussianKernel(float sigma, const itk::Vector<double, 3>& spacing) {
  const double variance = varianceOfSigma(sigma);
  for (unsigned axis = 0; axis < 3; ++axis) {
    // A spacing of 0 is ITK's own error.
    const double squared = spacing[axis] * spacing[axis];
    if (squared > 0.0 && !std::isfinite(std::exp(variance / squared)))
      throw ToolFailure("Aborting: Parameter Sigma=" + formatNumber(sigma) + " is wider than " +
                        formatNumber(std::sqrt(std::log(DBL_MAX))) +
                        " voxels along an axis, where ITK's Gaussian kernel is not finite");
  }
}
