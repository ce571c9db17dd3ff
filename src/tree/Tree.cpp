/*
 * Implements Tree's bounds-checked accessors and setters, which answer a bad index with 2^32 - 1,
 * a zeroed node, an empty list or false instead of reading or writing out of range. Also
 * implements addBranch, which appends copies of the nodes and one branch over them, then
 * optionally repairs connectivity.
 */
#include "tree/Tree.h"

#include <limits>

unsigned int Tree::count(unsigned int i) const {
  if (i >= branches.size())
    return std::numeric_limits<unsigned int>::max();
  return static_cast<unsigned int>(branches[i].nodeIndices.size());
}

NodeIn3D Tree::node(unsigned int i) const {
  if (i >= nodes.size())
    return NodeIn3D{};
  return nodes[i];
}

NodeIn3D Tree::node(unsigned int i, unsigned int j) const {
  if (i >= branches.size() || j >= branches[i].nodeIndices.size())
    return NodeIn3D{};
  // Going through node(i) also turns an entry that points past the node list into a zeroed node
  // rather than an out-of-range read.
  return node(branches[i].nodeIndices[j]);
}

std::vector<NodeIn3D> Tree::branch(unsigned int i) const {
  std::vector<NodeIn3D> result;
  if (i >= branches.size())
    return result;
  const std::vector<std::uint32_t>& indices = branches[i].nodeIndices;
  result.reserve(indices.size());
  for (std::uint32_t index : indices)
    result.push_back(node(index));
  return result;
}

bool Tree::setNode(const NodeIn3D& n, unsigned int i) {
  if (i >= nodes.size())
    return false;
  nodes[i] = n;
  return true;
}

bool Tree::setNode(unsigned int i, double x, double y, double z) {
  if (i >= nodes.size())
    return false;
  nodes[i].x = x;
  nodes[i].y = y;
  nodes[i].z = z;
  return true;
}

bool Tree::setRadius(unsigned int i, double r) {
  if (i >= nodes.size())
    return false;
  nodes[i].radius = static_cast<float>(r);
  return true;
}

bool Tree::addBranch(const std::vector<NodeIn3D>& newNodes, bool correct) {
  // The new nodes go after the existing ones, so with 10 nodes and 3 new ones the branch is 10,
  // 11, 12. Nothing is merged unless correct is set.
  const std::uint32_t first = static_cast<std::uint32_t>(nodes.size());
  nodes.insert(nodes.end(), newNodes.begin(), newNodes.end());
  BasicBranch added;
  added.nodeIndices.resize(newNodes.size());
  for (std::uint32_t k = 0; k < newNodes.size(); ++k)
    added.nodeIndices[k] = first + k;
  branches.push_back(std::move(added));
  if (correct)
    return correctConnectivity(connectivityTolerance);
  return true;
}
