#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

// The tubes of the sample volume: straight segments with a radius, in voxel
// units of a volume of n^3 voxels (spacing 1, so voxels are physical units).
struct TubeSegment {
  double from[3];
  double to[3];
  double radius;
};

// A trunk along z with two side branches and a thin twig, laid out in a
// 64-voxel frame and scaled to n.
inline std::vector<TubeSegment> sampleTubes(int n) {
  const double s = n / 64.0;
  return {
      {{32 * s, 32 * s, 4 * s}, {32 * s, 32 * s, 60 * s}, 4.0 * s},
      {{32 * s, 32 * s, 24 * s}, {54 * s, 40 * s, 44 * s}, 3.0 * s},
      {{32 * s, 32 * s, 40 * s}, {12 * s, 18 * s, 56 * s}, 2.5 * s},
      {{54 * s, 40 * s, 44 * s}, {56 * s, 56 * s, 58 * s}, 2.0 * s},
  };
}

inline double distanceToSegment(const double p[3], const TubeSegment& s) {
  double d[3], w[3];
  double length2 = 0.0, along = 0.0;
  for (int a = 0; a < 3; ++a) {
    d[a] = s.to[a] - s.from[a];
    w[a] = p[a] - s.from[a];
    length2 += d[a] * d[a];
    along += w[a] * d[a];
  }
  const double t = length2 > 0.0 ? std::clamp(along / length2, 0.0, 1.0) : 0.0;
  double sum = 0.0;
  for (int a = 0; a < 3; ++a) {
    const double e = w[a] - t * d[a];
    sum += e * e;
  }
  return std::sqrt(sum);
}
