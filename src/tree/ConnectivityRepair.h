#pragma once

#include "tree/TreeStructure.h"

#include <cstdint>
#include <vector>

// Working memory of the connectivity repair. A caller that repairs one growing tree
// many times (the simple-format reader repairs after every branch) keeps one, so
// that a repair neither allocates nor clears more memory than it uses.
struct RepairScratch {
  struct Cell {
    std::int64_t c[3];
  };
  struct EndLink {
    std::uint32_t branch;
    std::uint32_t next;
  };
  struct Place {
    double x, y, z;
  };
  // With keepCells, the cells of one repair serve the next: an entry is reused while
  // it was computed for the node's position and with the same cell edge, and the
  // entries move with the nodes when the merge renumbers them.
  bool keepCells = false;
  double cellsInverseEdge = -1;
  std::vector<Place> places;
  // Renumbering.
  std::vector<std::uint32_t> newIndex;
  std::vector<std::uint32_t> target;
  std::vector<std::uint32_t> rank;
  // The spatial hash of the merge; `table` is all empty between repairs.
  std::vector<Cell> cells;
  std::vector<unsigned char> near;
  std::vector<std::uint64_t> hash;
  std::vector<std::uint32_t> chain;
  std::vector<std::uint32_t> table;
  std::vector<std::uint32_t> usedSlots;
  // The join.
  std::vector<char> alive;
  std::vector<std::uint32_t> endHead;
  std::vector<EndLink> endLinks;
  std::vector<std::uint32_t> front;
  std::vector<std::uint32_t> back;
};

// Tree::correctConnectivity on the lists of a tree, with the caller's scratch.
bool repairConnectivity(TreeStructure& tree, double tolerance, RepairScratch& scratch);
