#pragma once

#include <cstdint>

// One centreline node. Positions are physical: voxel index times voxel spacing.
struct NodeIn3D {
  double x = 0;
  double y = 0;
  double z = 0;
  // 1 at a tip, 2 along a branch or where two branch ends meet, 3 or more at a joint.
  std::uint32_t connections = 0;
  float radius = 0;
};
