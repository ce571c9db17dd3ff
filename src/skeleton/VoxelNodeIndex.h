#pragma once

#include "tree/TreeStructure.h"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

// The nodes of a growing tree (positions in voxel units) by the voxel each rounds to,
// for the join test of the tip walk: the first node, in index order, that lies at
// squared distance below 0.2 of a voxel's centre. Such a node is within 0.45 of the
// centre on every axis, so it rounds to that voxel; looking at that voxel's nodes alone
// gives the node that a scan of every node in index order gives.
class VoxelNodeIndex {
public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  static constexpr double kJoinSquaredDistance = 0.2;

  using Voxel = std::array<std::int64_t, 3>;

  // Voxels asked about lie in 0 .. size - 1 on every axis; nodes that round to no such
  // voxel (or lie at no finite place) can never be the answer and are not kept.
  explicit VoxelNodeIndex(const Voxel& size) : size(size) {}

  // Takes in nodes[first ..] of `tree`, which only grows between calls.
  void add(const TreeStructure& tree, std::uint32_t first);

  // The lowest index of a node of `tree` at squared distance below 0.2 of `voxel`, or
  // kNone.
  std::uint32_t firstNodeNear(const TreeStructure& tree, const Voxel& voxel) const;

private:
  std::uint64_t keyOf(const Voxel& voxel) const;

  Voxel size;
  // The newest node that rounds to each voxel, and for every node the next older node
  // of its voxel (kNone at the end).
  std::unordered_map<std::uint64_t, std::uint32_t> newestAt;
  std::vector<std::uint32_t> older;
};
