#pragma once

#include "tree/NodeIn3D.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// The survivors of the merge of coincident nodes, on a spatial hash. A node is merged
// into the lowest-numbered earlier survivor within the tolerance of it on all three
// axes: that is the node that absorbs it when every survivor in turn is compared with
// all later nodes. So looking the nodes up in index order, and adding each that finds
// none as a survivor, gives the outcome of the pairwise merge.
//
// Cells are cubes of a power of two between four and eight tolerances, so a lookup visits
// at most eight cells, each holding few survivors however densely the nodes lie.
class SurvivorGrid {
public:
  using Index = std::uint32_t;
  static constexpr Index none = std::numeric_limits<Index>::max();

  // A cell: per axis its number, or on an axis where the coordinate is too large for
  // cell numbers the coordinate's bits (marked in `huge`); such a coordinate is within
  // the tolerance only of itself.
  struct Key {
    std::int64_t cell[3];
    unsigned char huge;
  };
  // Where a node lies: its cell; per axis the cell border it lies within the tolerance
  // of (-1 below, +1 above, 0 none); and the hashes of its own cell and of the
  // neighbouring cells beyond those borders.
  struct Place {
    Key key;
    signed char side[3];
    unsigned char neighbours;
    std::uint64_t hash;
    std::uint64_t neighbourHash[7];
  };

  // `nodes` holds the coordinates of the survivors by their index; it may grow.
  SurvivorGrid(const std::vector<NodeIn3D>& nodes, double tolerance);

  SurvivorGrid(const SurvivorGrid&) = delete;
  SurvivorGrid& operator=(const SurvivorGrid&) = delete;

  // The nodes that can be close to anything: with a finite tolerance those with finite
  // coordinates (an infinite difference is never within it), with an infinite one all
  // but those with a coordinate that is not a number; none when the tolerance is below
  // 0 or not a number.
  bool takesPart(const NodeIn3D& p) const;

  // Room for this many survivors without growing the table.
  void reserve(std::size_t survivors);

  // For a node that takes part.
  Place placeOf(const NodeIn3D& p) const;
  // Brings the table slots of a place into the cache ahead of its lookup.
  void prefetch(const Place& place) const;
  // The lowest-numbered survivor close to p, or none.
  Index lowestClose(const NodeIn3D& p, const Place& place) const;
  // Adds node q, at `place`, as a survivor.
  void add(Index q, const Place& place);

private:
  // The k-th neighbouring cell to look in, k < place.neighbours.
  static Key neighbour(const Place& place, int k);
  static bool sameKey(const Key& a, const Key& b);
  static std::uint64_t hashOf(const Key& key);
  // The slot holding the newest survivor of the cell, or the empty slot where it goes.
  std::size_t findSlot(const Key& key, std::uint64_t hash) const;
  Index lowestIn(Index newest, const NodeIn3D& p, Index best) const;
  void grow();

  const std::vector<NodeIn3D>& nodes;
  const double tolerance;
  const bool active;
  bool singleCell = false;
  double inverseEdge = 0;
  double margin = 0;        // in cell edges: the tolerance with room for rounding, < 1/2
  std::vector<Key> keys;    // per survivor: its cell
  std::vector<Index> older; // per survivor: the next older survivor of its cell
  std::vector<Index> table; // per slot: the newest survivor of a cell
  std::size_t usedSlots = 0;
  std::size_t mask = 0;
};
