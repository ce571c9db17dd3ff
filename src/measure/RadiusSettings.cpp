#include "measure/RadiusSettings.h"

#include "framework/ToolFailure.h"

#include <cmath>
#include <string>

namespace {

constexpr int32_t kMostDividers = 100;
constexpr int32_t kMostDirections = 100000;
constexpr int32_t kMostSamples = 100000;
constexpr double kSigmaBound = 40000.0; // 2.5 * 40000 + 1 = 100,001 weights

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
  if (!(sigma < kSigmaBound)) // NaN too
    throw ToolFailure("Aborting: DirectionSigma must be a number below 40000");
}

void checkProfileSamples(int32_t samples) {
  checkRange("ProfileSamples", samples, 1, kMostSamples);
}

void checkProfileDistance(double distance) {
  if (!std::isfinite(distance))
    throw ToolFailure("Aborting: ProfileDistance must be a finite number");
}
