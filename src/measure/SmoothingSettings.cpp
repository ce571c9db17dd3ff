/*
 * Validates the settings shared by the smoothing tools by range-checking the count and building
 * the kernel once to test that it is finite.
 */
#include "measure/SmoothingSettings.h"

#include "framework/ToolFailure.h"
#include "measure/Smoothing.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Far above any useful smoothing; a 1,000,000-node tree takes about an hour for it.
constexpr int32_t kMostIterations = 100000;

} // namespace

unsigned int checkedSmoothingSettings(double tau1, double tau2, int32_t iterations) {
  // A count of zero passes; the smoothing then leaves the tree unchanged.
  if (iterations < 0 || iterations > kMostIterations)
    throw ToolFailure("Aborting: Iterations must be between 0 and " +
                      std::to_string(kMostIterations));
  // The kernel is built here only to be tested; the smoothing builds its own again from the same
  // taus.
  const std::vector<double> kernel = computeInversePentadiagonalLine(tau1, tau2);
  if (!std::all_of(kernel.begin(), kernel.end(), [](double k) { return std::isfinite(k); }))
    throw ToolFailure("Aborting: Tau1 and Tau2 give a smoothing kernel that is not finite");
  return static_cast<unsigned int>(iterations);
}
