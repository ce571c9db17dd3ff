#pragma once

#include "tree/NodeIn3D.h"
#include "tree/TreeStructure.h"

#include <utility>
#include <vector>

// A vessel tree: the two lists of a TreeStructure plus the operations that read,
// edit, repair, convert and store them. Trees are plain values; copying one copies
// every list. Bad indices are reported by false, an empty list or 2^32 - 1, never by
// an exception, and leave the tree unchanged.
class Tree : public TreeStructure {
public:
  // The tolerance every caller passes to correctConnectivity.
  static constexpr double connectivityTolerance = 1e-6;

  Tree() = default;
  // Not explicit: a TreeStructure becomes a Tree by taking over both lists.
  Tree(TreeStructure structure) : TreeStructure(std::move(structure)) {}

  unsigned int nodeCount() const { return static_cast<unsigned int>(nodes.size()); }
  unsigned int count() const { return static_cast<unsigned int>(branches.size()); }
  // Entries of branch i; 2^32 - 1 when there is no branch i.
  unsigned int count(unsigned int i) const;
  // A copy of node i; a zeroed node when there is no node i.
  NodeIn3D node(unsigned int i) const;
  // A copy of the node at position j of branch i; a zeroed node when there is none.
  NodeIn3D node(unsigned int i, unsigned int j) const;
  // Unchecked: the caller passes a valid branch and position.
  unsigned int nodeIndex(unsigned int i, unsigned int j) const {
    return branches[i].nodeIndices[j];
  }
  // Copies of the nodes of branch i in branch order; empty when there is no branch i.
  std::vector<NodeIn3D> branch(unsigned int i) const;

  bool setNode(const NodeIn3D& n, unsigned int i);
  bool setNode(unsigned int i, double x, double y, double z);
  // Stores the float nearest to r.
  bool setRadius(unsigned int i, double r);
  // Appends the given nodes as new nodes and one branch over them; with correct,
  // repairs the tree and returns the repair's result.
  bool addBranch(const std::vector<NodeIn3D>& newNodes, bool correct);

  // Recounts connections, drops empty branches and unreferenced nodes, merges nodes
  // within tolerance on every axis, collapses repeated entries and joins branches
  // wherever exactly two branch ends meet. False when the tree is or becomes empty,
  // and, leaving the tree unchanged, when an entry lies outside the node list.
  bool correctConnectivity(double tolerance);

  bool rebuildTreeLongBranches();
  bool rebuildTreeShortBranches();
  bool splitBranch(unsigned int b, unsigned int k);
  bool splitNode(unsigned int n);
  bool removeNode(unsigned int n);
  bool removeBranch(unsigned int i, bool correct);
  // Number of parts connected through branch end nodes; labels (when not null)
  // receives one part number per branch. An empty branch belongs to no part and is
  // labelled -1.
  unsigned int disconnectedNumber(int* labels) const;

  // format 0: internal tree format, 1: simple tree format, other: empty file.
  // False when the file could not be written whole; a file left partly written is
  // removed.
  bool save(const char* file, unsigned int format) const;
  // Reads either format; on false the tree is unchanged.
  bool load(const char* file);
};
