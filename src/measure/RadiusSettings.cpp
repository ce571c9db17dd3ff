/*
 * Holds the description and parameter records (name, spec string, help text) that both radius
 * tools declare, and the checks both tools run on the values read from them. Each check throws a
 * ToolFailure whose message names the parameter and its allowed span. The checks do not depend on
 * one another, so they can run in any order.
 */
#include "measure/RadiusSettings.h"

#include "framework/ToolFailure.h"

#include <string>

const char* const kRadiusToolDescription =
    "Estimates radii at every point of existing tree by matching erfc function";
const RadiusParameter kIcosahedronDivider = {
    "IcosahedronDivider", "i;2;0;10",
    "Icosahedron triangle divider to find omnidirectional vectors"};
const RadiusParameter kDirectionSigma = {
    "DirectionSigma", "f;1.0;0.3;10.0",
    "Sigma of a filter to estimate direction of the centerline"};
const RadiusParameter kDirections = {
    "Directions", "i;16;4;360", "Number of directions around the centerline for radius sampling"};
const RadiusParameter kProfileSamples = {"ProfileSamples", "i;20;5;1000",
                                         "Number of samples to be matched by Erfc function"};
const RadiusParameter kProfileDistance = {
    "ProfileDistance", "f;10.0;1.0;100.0",
    "Profile distance should be higher then maximum expected radius"};
const RadiusParameter kEigenWeight = {"EigenWeight", "f;0.5;-0.5;1.0",
                                      "Zero to use first eigenvalue and 0.5 to use two"};

namespace {

constexpr int32_t kMostDividers = 100;
constexpr int32_t kMostDirections = 100000;
// One node of either erfc tool, at its other defaults, takes about a second on one core
// at 300 samples; a fit's cost grows with the square of the count.
constexpr int32_t kMostSamples = 300;
constexpr double kSigmaBound = 40000.0; // 2.5 * 40000 + 1 = 100,001 weights

// Both bounds are inclusive: with least 1 and most 300, the values 1 and 300 pass, while 0 and 301
// throw.
void checkRange(const char* name, int32_t value, int32_t least, int32_t most) {
  if (value < least || value > most)
    throw ToolFailure(std::string("Aborting: ") + name + " must be between " +
                      std::to_string(least) + " and " + std::to_string(most));
}

} // namespace

void checkIcosahedronDivider(int32_t divider) {
  checkRange("IcosahedronDivider", divider, 0, kMostDividers);
}

void checkDirections(int32_t directions) {
  checkRange("Directions", directions, 0, kMostDirections);
}

void checkDirectionSigma(double sigma) {
  // The comparison is negated so that NaN, for which every comparison is false, fails as well.
  // Positive infinity also fails, while zero and negative values pass this check.
  if (!(sigma < kSigmaBound)) // NaN too
    throw ToolFailure("Aborting: DirectionSigma must be a number below 40000");
}

void checkProfileSamples(int32_t samples) {
  checkRange("ProfileSamples", samples, 1, kMostSamples);
}
