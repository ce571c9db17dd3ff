#pragma once

#include <cstdint>

// The scales of the multi-scale tools: a geometric series of sigmas from
// StdevMin to StdevMax.

// The most scales a multi-scale tool runs: each costs a Hessian of the whole image, so
// more would not finish in any useful time.
constexpr int32_t kMostScales = 1000;

// The ratio between consecutive sigmas of `scales` scales, computed in double
// precision; 1 when there are fewer than two scales.
double sigmaSeriesBase(double stdevMin, double stdevMax, uint32_t scales);

// Sigma of scale i: base^i * stdevMin, rounded to single precision.
float sigmaOfScale(double stdevMin, double base, uint32_t i);

// Ends the run as a failed tool, naming the parameter, when a scale of the
// series would get a sigma that is not a finite number above zero (NaN
// included). StdevMin is always used; StdevMax only from two scales on. Called
// before any filter runs, so nothing is computed for a series that cannot be.
void checkSigmaSeries(double stdevMin, double stdevMax, int32_t scales);
