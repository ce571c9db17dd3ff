/*
 * Extends the free ends of a tree's branches through an image in the simplest possible form, for
 * comparison with TreeExtend. traverseTree converts nodes to voxel units and walks from the last
 * and then the first node of every input branch that has a free end. Each walk with at least one
 * new node is added as a branch, and the tree is then repaired and scaled back. extendTip steps
 * from a predicted voxel to the best-scoring of its 26 neighbours under extend's goal function. It
 * stops at a non-positive maxNodes, a zero direction, any candidate outside size, a goal below
 * minCriterion, or a node that comes close to an existing tree node.
 */
#include "LiteralTreeExtend.h"

#include <cmath>

namespace {

// The candidate offsets: dx over 0, -1, +1 outermost, then dy, then dz.
std::vector<std::array<std::int64_t, 3>> candidateOffsets() {
  const std::int64_t values[3] = {0, -1, 1};
  std::vector<std::array<std::int64_t, 3>> offsets;
  for (std::int64_t dx : values)
    for (std::int64_t dy : values)
      for (std::int64_t dz : values)
        offsets.push_back({dx, dy, dz});
  return offsets;
}

} // namespace

std::vector<NodeIn3D> LiteralTreeExtend::extendTip(NodeIn3D tip, NodeIn3D previous,
                                                   const Tree* tree) const {
  static const std::vector<std::array<std::int64_t, 3>> offsets = candidateOffsets();
  std::vector<NodeIn3D> out{tip};
  if (maxNodes <= 0)
    return out;
  for (std::int32_t k = 0; k < maxNodes; ++k) {
    double dir[3] = {tip.x - previous.x, tip.y - previous.y, tip.z - previous.z};
    const double len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    if (len <= 0)
      break;
    std::int64_t step[3], base[3];
    const double at[3] = {tip.x, tip.y, tip.z};
    for (int c = 0; c < 3; ++c) {
      // Each component of 1.8 times the unit direction is truncated toward zero. Direction (1,
      // 0.5, 0) has length 1.118, which gives 1.61 and 0.80, so the step is (1, 0, 0).
      step[c] = static_cast<std::int64_t>(std::trunc(1.8 * dir[c] / len));
      base[c] = std::lround(at[c]) + step[c];
    }
    double best = 0;
    int bestIndex = -1;
    itk::Index<3> chosen;
    // The offset equal to step is skipped because it would give back the tip's own rounded voxel.
    for (int j = 0; j < 27; ++j) {
      if (offsets[j][0] == step[0] && offsets[j][1] == step[1] && offsets[j][2] == step[2])
        continue;
      itk::Index<3> candidate;
      for (int c = 0; c < 3; ++c) {
        candidate[c] = base[c] - offsets[j][c];
        // A single candidate outside the image ends the whole walk, even if other candidates are
        // inside.
        if (candidate[c] < 0 || candidate[c] >= size[c])
          return out;
      }
      double s[3];
      for (int c = 0; c < 3; ++c)
        s[c] = double(candidate[c]) - at[c];
      const double g = extend.computeGoalFunction(candidate, dir, s);
      // Strict comparison keeps the earliest offset on ties. Since best starts at 0, a candidate
      // with a non-positive goal is never chosen.
      if (g > best) {
        best = g;
        bestIndex = j;
        chosen = candidate;
      }
    }
    if (best < minCriterion || bestIndex < 0)
      break;
    NodeIn3D node;
    node.x = double(chosen[0]);
    node.y = double(chosen[1]);
    node.z = double(chosen[2]);
    // The tree passed in is in voxel units and includes the walks already added. A node within
    // squared distance 0.2 of any of its nodes is kept as the walk's last node.
    if (tree != nullptr) {
      for (const NodeIn3D& m : tree->nodes) {
        const double dx = m.x - node.x, dy = m.y - node.y, dz = m.z - node.z;
        if (dx * dx + dy * dy + dz * dz < 0.2) {
          out.push_back(node);
          return out;
        }
      }
    }
    out.push_back(node);
    previous = tip;
    tip = node;
  }
  return out;
}

NodeIn3D LiteralTreeExtend::toVoxels(NodeIn3D node) const {
  node.x /= spacing[0];
  node.y /= spacing[1];
  node.z /= spacing[2];
  return node;
}

Tree LiteralTreeExtend::traverseTree(const Tree& source) const {
  Tree result = source;
  for (NodeIn3D& n : result.nodes)
    n = toVoxels(n);
  // Only the input's branches are walked, never the ones added during the loop. Branches of fewer
  // than two nodes are skipped because they give no direction.
  const unsigned int count = source.count();
  for (unsigned int i = 0; i < count; ++i) {
    const std::vector<NodeIn3D> nodes = source.branch(i);
    if (nodes.size() < 2)
      continue;
    const std::size_t last = nodes.size() - 1;
    if (nodes[last].connections == 1) {
      std::vector<NodeIn3D> ext =
          extendTip(toVoxels(nodes[last]), toVoxels(nodes[last - 1]), &result);
      if (ext.size() >= 2)
        result.addBranch(ext, false);
    }
    if (nodes[0].connections == 1) {
      std::vector<NodeIn3D> ext = extendTip(toVoxels(nodes[0]), toVoxels(nodes[1]), &result);
      if (ext.size() >= 2)
        result.addBranch(ext, false);
    }
  }
  // The repair runs in voxel units, before positions are scaled back.
  result.correctConnectivity(1e-6);
  for (NodeIn3D& n : result.nodes) {
    n.x *= spacing[0];
    n.y *= spacing[1];
    n.z *= spacing[2];
  }
  return result;
}
