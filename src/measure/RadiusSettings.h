#pragma once

#include <cstdint>

// The description and parameters that the ray and erfc radius tools declare alike.
extern const char* const kRadiusToolDescription;
struct RadiusParameter {
  const char* name;
  const char* spec;
  const char* help;
};
extern const RadiusParameter kIcosahedronDivider;
extern const RadiusParameter kDirectionSigma;
extern const RadiusParameter kDirections;
extern const RadiusParameter kProfileSamples;
extern const RadiusParameter kProfileDistance;
extern const RadiusParameter kEigenWeight;

// The refusals the ray and erfc radius tools share, made after the parameters are read
// and before any work: each ends the run as a failed tool with a one-line message naming
// the parameter. The bounds are those of what can be held in memory and finished.

// The geodesic sphere's divider: 0 .. 100 (at most 102,012 directions).
void checkIcosahedronDivider(int32_t divider);
// The fan's size: 0 .. 100,000.
void checkDirections(int32_t directions);
// The tangent's weights, trunc(2.5 sigma + 1) of them, must stay within 100,000: sigma
// below 40,000, and a number.
void checkDirectionSigma(double sigma);
// The profile's length in samples: 1 .. 300, at which one node takes about a second.
void checkProfileSamples(int32_t samples);
