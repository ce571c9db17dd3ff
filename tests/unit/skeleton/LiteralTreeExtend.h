#pragma once

#include "skeleton/TreeExtend.h"
#include "tree/Tree.h"

#include <cstdint>
#include <vector>

// The tip extension as its steps read, with nothing made fast: every candidate tested
// against the border in turn, every node of the growing tree scanned for the join. The
// goals are those of `extend`, whose tensor image must have been computed for an image
// of `size` voxels and the given spacing.
struct LiteralTreeExtend {
  const TreeExtend& extend;
  std::int64_t size[3];
  double spacing[3];
  double minCriterion;
  std::int32_t maxNodes;

  // A node's position divided by the spacing.
  NodeIn3D toVoxels(NodeIn3D node) const;
  std::vector<NodeIn3D> extendTip(NodeIn3D tip, NodeIn3D previous, const Tree* tree) const;
  Tree traverseTree(const Tree& source) const;
};
