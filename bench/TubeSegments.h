#pragma once

// Bright tubes of finite length with a Gaussian cross-section, for the tip-extension
// tests and benchmark: the tubes end where their segments end, so a walk along one has
// somewhere to stop.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

struct TubeSegment {
  double from[3], to[3], radius;
};

// The brightest of the segments at a voxel position: 200 on an axis, falling off with
// the distance to the nearest point of the segment.
inline double segmentSignal(const std::vector<TubeSegment>& tubes, const double position[3]) {
  double value = 0.0;
  for (const TubeSegment& t : tubes) {
    double axis[3], offset[3], length2 = 0.0, along = 0.0;
    for (int k = 0; k < 3; ++k) {
      axis[k] = t.to[k] - t.from[k];
      offset[k] = position[k] - t.from[k];
      length2 += axis[k] * axis[k];
      along += offset[k] * axis[k];
    }
    const double share = length2 > 0.0 ? std::clamp(along / length2, 0.0, 1.0) : 0.0;
    double d2 = 0.0;
    for (int k = 0; k < 3; ++k) {
      const double q = offset[k] - share * axis[k];
      d2 += q * q;
    }
    value = std::max(value, 200.0 * std::exp(-d2 / (2 * t.radius * t.radius)));
  }
  return value;
}

// An 8-bit volume of the segments (x fastest), positions in voxel indices.
inline std::vector<std::uint8_t> segmentVolume(const std::array<unsigned, 3>& size,
                                               const std::vector<TubeSegment>& tubes) {
  std::vector<std::uint8_t> voxels(std::size_t(size[0]) * size[1] * size[2]);
  std::size_t i = 0;
  for (unsigned z = 0; z < size[2]; ++z)
    for (unsigned y = 0; y < size[1]; ++y)
      for (unsigned x = 0; x < size[0]; ++x) {
        const double position[3] = {double(x), double(y), double(z)};
        voxels[i++] = static_cast<std::uint8_t>(std::lround(segmentSignal(tubes, position)));
      }
  return voxels;
}
