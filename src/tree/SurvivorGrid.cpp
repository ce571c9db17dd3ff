#include "tree/SurvivorGrid.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

bool isClose(const NodeIn3D& a, const NodeIn3D& b, double tolerance) {
  return tolerance >= std::fabs(a.x - b.x) && tolerance >= std::fabs(a.y - b.y) &&
         tolerance >= std::fabs(a.z - b.z);
}

} // namespace

SurvivorGrid::SurvivorGrid(const std::vector<NodeIn3D>& nodes, double tolerance)
    : nodes(nodes), tolerance(tolerance), active(tolerance >= 0), table(16, none), mask(15) {
  if (!active)
    return;
  // The edge is a power of two, so scaling by it is exact. DBL_MIN keeps its inverse
  // finite for a tolerance of 0 or nearly so.
  const double wanted = std::max(4 * tolerance, DBL_MIN);
  singleCell = std::isinf(tolerance) || !(wanted <= 0x1p1000);
  if (singleCell)
    return;
  int exponent = 0;
  std::frexp(wanted, &exponent);
  inverseEdge = std::ldexp(1.0, -exponent);
  // A difference within the tolerance after rounding may exceed it by a few units of its
  // last place; the margin is far wider than that, and below 1/2, so a node lies near
  // one border of its cell at most per axis.
  margin = tolerance * inverseEdge * (1 + 0x1p-30);
}

bool SurvivorGrid::takesPart(const NodeIn3D& p) const {
  if (!active)
    return false;
  if (std::isinf(tolerance))
    return !std::isnan(p.x) && !std::isnan(p.y) && !std::isnan(p.z);
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

void SurvivorGrid::reserve(std::size_t survivors) {
  keys.reserve(survivors);
  older.reserve(survivors);
  std::size_t capacity = table.size();
  while (capacity < 4 * survivors)
    capacity *= 2;
  if (usedSlots == 0) {
    table.assign(capacity, none);
    mask = capacity - 1;
  }
  while (table.size() < capacity)
    grow();
}

SurvivorGrid::Place SurvivorGrid::placeOf(const NodeIn3D& p) const {
  Place place{};
  if (!singleCell) {
    const double coordinates[3] = {p.x, p.y, p.z};
    int sides = 0;
    for (int axis = 0; axis < 3; ++axis) {
      const double scaled = coordinates[axis] * inverseEdge;
      if (!(std::fabs(scaled) < 0x1p60)) {
        // Here one unit in the last place is 256 cells or more: another coordinate is
        // never within the tolerance, so the cell is the value itself.
        place.key.huge |= static_cast<unsigned char>(1 << axis);
        std::memcpy(&place.key.cell[axis], &coordinates[axis], sizeof(double));
        continue;
      }
      // Truncation of |scaled| < 2^60 is exact; so is the fraction, but for values just
      // below 0, where it may round up to 1, still on the right side of the border.
      std::int64_t floor = static_cast<std::int64_t>(scaled);
      floor -= scaled < static_cast<double>(floor);
      const double fraction = scaled - static_cast<double>(floor);
      place.key.cell[axis] = floor;
      place.side[axis] = fraction <= margin ? -1 : fraction >= 1 - margin ? 1 : 0;
      sides += place.side[axis] != 0;
    }
    place.neighbours = static_cast<unsigned char>((1 << sides) - 1);
  }
  place.hash = hashOf(place.key);
  for (int k = 0; k < place.neighbours; ++k)
    place.neighbourHash[k] = hashOf(neighbour(place, k));
  return place;
}

// The neighbours are the cells across every non-empty subset of the borders the place is
// near: k + 1, in binary, picks the borders.
SurvivorGrid::Key SurvivorGrid::neighbour(const Place& place, int k) {
  Key key = place.key;
  int subset = k + 1;
  for (int axis = 0; axis < 3; ++axis) {
    if (place.side[axis] == 0)
      continue;
    if (subset & 1)
      key.cell[axis] += place.side[axis];
    subset >>= 1;
  }
  return key;
}

void SurvivorGrid::prefetch(const Place& place) const {
  __builtin_prefetch(&table[place.hash & mask]);
  for (int k = 0; k < place.neighbours; ++k)
    __builtin_prefetch(&table[place.neighbourHash[k] & mask]);
}

SurvivorGrid::Index SurvivorGrid::lowestClose(const NodeIn3D& p, const Place& place) const {
  Index best = lowestIn(table[findSlot(place.key, place.hash)], p, none);
  for (int k = 0; k < place.neighbours; ++k)
    best = lowestIn(table[findSlot(neighbour(place, k), place.neighbourHash[k])], p, best);
  return best;
}

void SurvivorGrid::add(Index q, const Place& place) {
  if (keys.size() <= q) {
    const std::size_t size = std::max(std::size_t{q} + 1, 2 * keys.size());
    keys.resize(size);
    older.resize(size);
  }
  keys[q] = place.key;
  const std::size_t slot = findSlot(place.key, place.hash);
  older[q] = table[slot];
  table[slot] = q;
  if (older[q] == none && ++usedSlots * 4 > table.size())
    grow();
}

bool SurvivorGrid::sameKey(const Key& a, const Key& b) {
  return a.cell[0] == b.cell[0] && a.cell[1] == b.cell[1] && a.cell[2] == b.cell[2] &&
         a.huge == b.huge;
}

std::uint64_t SurvivorGrid::hashOf(const Key& key) {
  std::uint64_t h = static_cast<std::uint64_t>(key.cell[0]) * 0x9E3779B97F4A7C15ull +
                    static_cast<std::uint64_t>(key.cell[1]) * 0xC2B2AE3D27D4EB4Full +
                    static_cast<std::uint64_t>(key.cell[2]) * 0x165667B19E3779F9ull;
  // Products carry low bits upwards only; fold the high bits back down.
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  h ^= h >> 32;
  return h;
}

std::size_t SurvivorGrid::findSlot(const Key& key, std::uint64_t hash) const {
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const Index newest = table[slot];
    if (newest == none || sameKey(keys[newest], key))
      return slot;
  }
}

SurvivorGrid::Index SurvivorGrid::lowestIn(Index newest, const NodeIn3D& p, Index best) const {
  for (Index s = newest; s != none; s = older[s])
    if (s < best && isClose(nodes[s], p, tolerance))
      best = s;
  return best;
}

void SurvivorGrid::grow() {
  std::vector<Index> heads(table.size() * 2, none);
  heads.swap(table);
  mask = table.size() - 1;
  for (Index newest : heads)
    if (newest != none)
      table[findSlot(keys[newest], hashOf(keys[newest]))] = newest;
}
