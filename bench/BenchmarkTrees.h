#pragma once

// Generated vessel trees of benchmark size.

#include "tree/Tree.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

// Branch 0 has rootNodes nodes; branch b > 0 starts at the last node of branch
// (b - 1) / 2 and walks on in random unit steps through newNodesPerBranch new nodes,
// so every inner branch end is a joint of three.
inline Tree binaryTree(std::uint32_t branchCount, std::uint32_t newNodesPerBranch,
                       std::uint32_t rootNodes) {
  std::mt19937 random(2022);
  std::normal_distribution<double> step(0.0, 1.0);
  Tree tree;
  std::vector<std::uint32_t> lastNode(branchCount);
  for (std::uint32_t b = 0; b < branchCount; ++b) {
    BasicBranch branch;
    NodeIn3D at;
    if (b > 0) {
      const std::uint32_t start = lastNode[(b - 1) / 2];
      branch.nodeIndices.push_back(start);
      at = tree.nodes[start];
    }
    for (std::uint32_t k = 0; k < (b == 0 ? rootNodes : newNodesPerBranch); ++k) {
      double dx = step(random), dy = step(random), dz = step(random);
      const double length = std::sqrt(dx * dx + dy * dy + dz * dz) + 1e-12;
      at.x += dx / length;
      at.y += dy / length;
      at.z += dz / length;
      at.radius = static_cast<float>(0.5 + 0.01 * (k % 50));
      branch.nodeIndices.push_back(static_cast<std::uint32_t>(tree.nodes.size()));
      tree.nodes.push_back(at);
    }
    lastNode[b] = branch.nodeIndices.back();
    tree.branches.push_back(std::move(branch));
  }
  return tree;
}
