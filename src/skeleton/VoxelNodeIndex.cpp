#include "skeleton/VoxelNodeIndex.h"

#include <cmath>

namespace {

// The voxel a coordinate rounds to on an axis of `extent` voxels; false when there is
// none (outside, or not a finite number). A coordinate exactly half-way is at squared
// distance 0.25 from both voxels, too far for either, so its rounding does not matter.
bool axisVoxel(double coordinate, std::int64_t extent, std::int64_t* voxel) {
  const double rounded = std::floor(coordinate + 0.5);
  if (!(rounded >= 0.0 && rounded < static_cast<double>(extent)))
    return false;
  *voxel = static_cast<std::int64_t>(rounded);
  return true;
}

double squaredDistance(const NodeIn3D& node, const VoxelNodeIndex::Voxel& voxel) {
  const double dx = node.x - static_cast<double>(voxel[0]);
  const double dy = node.y - static_cast<double>(voxel[1]);
  const double dz = node.z - static_cast<double>(voxel[2]);
  return dx * dx + dy * dy + dz * dz;
}

} // namespace

std::uint64_t VoxelNodeIndex::keyOf(const Voxel& voxel) const {
  return (static_cast<std::uint64_t>(voxel[2]) * static_cast<std::uint64_t>(size[1]) +
          static_cast<std::uint64_t>(voxel[1])) *
             static_cast<std::uint64_t>(size[0]) +
         static_cast<std::uint64_t>(voxel[0]);
}

void VoxelNodeIndex::add(const TreeStructure& tree, std::uint32_t first) {
  const std::uint32_t end = static_cast<std::uint32_t>(tree.nodes.size());
  if (older.size() < end)
    older.resize(end, kNone);
  for (std::uint32_t n = first; n < end; ++n) {
    const NodeIn3D& node = tree.nodes[n];
    Voxel v;
    if (!axisVoxel(node.x, size[0], &v[0]) || !axisVoxel(node.y, size[1], &v[1]) ||
        !axisVoxel(node.z, size[2], &v[2]))
      continue;
    auto [slot, inserted] = newestAt.try_emplace(keyOf(v), n);
    if (!inserted) {
      older[n] = slot->second;
      slot->second = n;
    }
  }
}

std::uint32_t VoxelNodeIndex::firstNodeNear(const TreeStructure& tree, const Voxel& voxel) const {
  const auto found = newestAt.find(keyOf(voxel));
  if (found == newestAt.end())
    return kNone;
  // The chain runs from the newest node to the oldest: the last match is the first in
  // index order.
  std::uint32_t first = kNone;
  for (std::uint32_t n = found->second; n != kNone; n = older[n])
    if (squaredDistance(tree.nodes[n], voxel) < kJoinSquaredDistance)
      first = n;
  return first;
}
