#pragma once

// Straight bright tubes with a Gaussian cross-section, for the vesselness
// benchmarks' synthetic volumes.

#include <cmath>
#include <vector>

struct Tube {
  double p[3], d[3], radius; // a point on the axis, the unit axis direction, the radius
};

// The summed brightness of the tubes at voxel position (x, y, z).
inline double tubeSignal(const std::vector<Tube>& tubes, const double position[3]) {
  double value = 0.0;
  for (const Tube& t : tubes) {
    double v[3], along = 0;
    for (int k = 0; k < 3; ++k) {
      v[k] = position[k] - t.p[k];
      along += v[k] * t.d[k];
    }
    double r2 = 0;
    for (int k = 0; k < 3; ++k) {
      const double q = v[k] - along * t.d[k];
      r2 += q * q;
    }
    value += 200.0 * std::exp(-r2 / (2 * t.radius * t.radius));
  }
  return value;
}
