#pragma once

#include <cstdint>

// The settings both smoothing tools refuse, as a failed run: an iteration count below 0
// (it would arrive as a count above 2^31) or above 100,000, and taus whose kernel is not
// finite (a tree of NaN). Gives the count as the smoothing takes it.
unsigned int checkedSmoothingSettings(double tau1, double tau2, int32_t iterations);
