/*
 * Builds a Tree from inline points and index lists, and reads a tree back as plain vectors of
 * branch entries, connection counts and x values, so tests can compare whole trees with a single
 * EXPECT_EQ.
 */
#pragma once

#include "tree/Tree.h"

#include <cstdint>
#include <vector>

// Small trees written inline: points (x, y, z; count 0, radius 0) and branches as
// lists of node indices.
struct Point {
  double x, y, z;
};
using Entries = std::vector<std::uint32_t>;

inline Tree makeTree(const std::vector<Point>& points, const std::vector<Entries>& branches) {
  Tree tree;
  for (const Point& p : points)
    tree.nodes.push_back(NodeIn3D{p.x, p.y, p.z, 0, 0});
  for (const Entries& e : branches)
    tree.branches.push_back(BasicBranch{e});
  return tree;
}

inline std::vector<Entries> entriesOf(const TreeStructure& tree) {
  std::vector<Entries> result;
  for (const BasicBranch& b : tree.branches)
    result.push_back(b.nodeIndices);
  return result;
}

inline std::vector<std::uint32_t> countsOf(const TreeStructure& tree) {
  std::vector<std::uint32_t> result;
  for (const NodeIn3D& n : tree.nodes)
    result.push_back(n.connections);
  return result;
}

inline std::vector<double> xsOf(const TreeStructure& tree) {
  std::vector<double> result;
  for (const NodeIn3D& n : tree.nodes)
    result.push_back(n.x);
  return result;
}
