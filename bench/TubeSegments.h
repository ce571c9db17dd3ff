#pragma once

// Bright tubes of finite length with a Gaussian cross-section, for the tip-extension
// tests and benchmark: the tubes end where their segments end, so a walk along one has
// somewhere to stop. The segments are those of the sample volume's generator.

#include "SampleTubes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// The brightest of the segments at a voxel position: 200 on an axis, falling off with
// the distance to the nearest point of the segment.
inline double segmentSignal(const std::vector<TubeSegment>& tubes, const double position[3]) {
  double value = 0.0;
  for (const TubeSegment& t : tubes) {
    const double d = distanceToSegment(position, t);
    value = std::max(value, 200.0 * std::exp(-d * d / (2 * t.radius * t.radius)));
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
