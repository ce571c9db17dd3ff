#include "tree/ConnectivityRepair.h"
#include "tree/Tree.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

// Connectivity repair. Real trees hold up to a million nodes and the simple-format
// reader repairs after every branch, so every step runs in (near) linear time while
// giving exactly the outcome of the pairwise merge and the list-order join search.

namespace {

using Index = std::uint32_t;
using Cell = RepairScratch::Cell;
constexpr Index noIndex = std::numeric_limits<Index>::max();

bool isClose(const NodeIn3D& a, const NodeIn3D& b, double tolerance) {
  return tolerance >= std::fabs(a.x - b.x) && tolerance >= std::fabs(a.y - b.y) &&
         tolerance >= std::fabs(a.z - b.z);
}

// The merge of coincident nodes on a spatial hash of the survivors. A node is merged into the
// lowest-numbered earlier survivor close to it: that is the node that absorbs it when
// every survivor in turn is compared with all later nodes. So one pass in index order
// that looks each node up among the survivors so far gives the pairwise outcome.
class SurvivorGrid {
public:
  SurvivorGrid(const std::vector<NodeIn3D>& nodes, double tolerance, RepairScratch& scratch)
      : nodes(nodes), tolerance(tolerance), infiniteTolerance(std::isinf(tolerance)),
        cells(scratch.cells), near(scratch.near), hash(scratch.hash), chain(scratch.chain),
        table(scratch.table), usedSlots(scratch.usedSlots) {
    const std::size_t n = nodes.size();
    std::size_t members = 0;
    double magnitude = 0;
    for (const NodeIn3D& p : nodes) {
      if (!takesPart(p))
        continue;
      ++members;
      magnitude = std::max(magnitude, std::max(std::fabs(p.x), std::fabs(p.y)));
      magnitude = std::max(magnitude, std::fabs(p.z));
    }
    // The cell edge is a power of two, so scaling by it is exact, and at least 1024
    // tolerances: two close nodes then lie in one cell, or in neighbouring cells with
    // both nodes within 1/256 of their common border. The 2^-60 bound keeps cell
    // numbers inside 64 bits.
    const double wanted = std::max({tolerance * 1024, magnitude * 0x1p-60, DBL_MIN});
    const bool singleCell = infiniteTolerance || !(wanted <= 0x1p1000);
    double inverseEdge = 0;
    if (!singleCell) {
      int exponent = 0;
      std::frexp(wanted, &exponent);
      inverseEdge = std::ldexp(1.0, -exponent);
    }
    // A sparse table: most lookups find their cell empty after one probe.
    std::size_t capacity = 16;
    while (capacity < 4 * members)
      capacity *= 2;
    if (table.size() != capacity)
      table.assign(capacity, noIndex);
    usedSlots.clear();
    mask = capacity - 1;

    cells.resize(n);
    near.resize(n);
    hash.resize(n);
    chain.resize(n);
    std::vector<RepairScratch::Place>& places = scratch.places;
    const bool keep = scratch.keepCells;
    if (keep) {
      const double nan = std::numeric_limits<double>::quiet_NaN();
      if (scratch.cellsInverseEdge != inverseEdge)
        places.assign(n, {nan, nan, nan});
      else
        places.resize(n, {nan, nan, nan});
      scratch.cellsInverseEdge = inverseEdge;
    }
    for (std::size_t q = 0; q < n; ++q) {
      const NodeIn3D& p = nodes[q];
      if (!takesPart(p))
        continue;
      if (keep) {
        RepairScratch::Place& place = places[q];
        if (place.x == p.x && place.y == p.y && place.z == p.z)
          continue;
        place = {p.x, p.y, p.z};
      }
      cells[q] = Cell{{0, 0, 0}};
      near[q] = 0;
      if (!singleCell) {
        const double scaled[3] = {p.x * inverseEdge, p.y * inverseEdge, p.z * inverseEdge};
        unsigned char sides = 0;
        for (int axis = 0; axis < 3; ++axis) {
          // |scaled| <= 2^60, so truncation is exact; so is the fraction, but for values
          // just below 0, where it may round up by 2^-53, far inside the margin.
          std::int64_t floor = static_cast<std::int64_t>(scaled[axis]);
          floor -= scaled[axis] < static_cast<double>(floor);
          const double fraction = scaled[axis] - static_cast<double>(floor);
          cells[q].c[axis] = floor;
          sides |= (fraction < 1.0 / 256 ? lowSide : 0) << (2 * axis);
          sides |= (fraction > 255.0 / 256 ? highSide : 0) << (2 * axis);
        }
        near[q] = sides;
      }
      hash[q] = hashOf(cells[q]);
    }
  }

  // Leaves the table empty for the next repair.
  ~SurvivorGrid() {
    for (Index slot : usedSlots)
      table[slot] = noIndex;
  }

  SurvivorGrid(const SurvivorGrid&) = delete;
  SurvivorGrid& operator=(const SurvivorGrid&) = delete;

  // The nodes that can be close to anything: with a finite tolerance those with
  // finite coordinates (an infinite difference is never within it), with an
  // infinite one all but those with a coordinate that is not a number.
  bool takesPart(const NodeIn3D& p) const {
    if (infiniteTolerance)
      return !std::isnan(p.x) && !std::isnan(p.y) && !std::isnan(p.z);
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
  }

  // Brings the table slot of a later node into the cache ahead of its lookup.
  void prefetch(Index q) const { __builtin_prefetch(&table[hash[q] & mask]); }

  // Lowest-numbered survivor close to node q, or noIndex after q was added as one.
  Index mergeOrAdd(Index q) {
    const NodeIn3D& p = nodes[q];
    const Cell& own = cells[q];
    std::size_t ownSlot = findSlot(own, hash[q] & mask);
    Index best = lowestClose(table[ownSlot], p, noIndex);
    if (near[q] != 0) {
      int low[3], high[3];
      for (int axis = 0; axis < 3; ++axis) {
        low[axis] = (near[q] >> (2 * axis)) & lowSide ? -1 : 0;
        high[axis] = (near[q] >> (2 * axis)) & highSide ? 1 : 0;
      }
      for (int dx = low[0]; dx <= high[0]; ++dx)
        for (int dy = low[1]; dy <= high[1]; ++dy)
          for (int dz = low[2]; dz <= high[2]; ++dz) {
            if (dx == 0 && dy == 0 && dz == 0)
              continue;
            const Cell key{{own.c[0] + dx, own.c[1] + dy, own.c[2] + dz}};
            best = lowestClose(table[findSlot(key, hashOf(key) & mask)], p, best);
          }
    }
    if (best != noIndex)
      return best;
    chain[q] = table[ownSlot];
    if (table[ownSlot] == noIndex)
      usedSlots.push_back(static_cast<Index>(ownSlot));
    table[ownSlot] = q;
    return noIndex;
  }

private:
  static bool sameCell(const Cell& a, const Cell& b) {
    return a.c[0] == b.c[0] && a.c[1] == b.c[1] && a.c[2] == b.c[2];
  }
  static constexpr unsigned char lowSide = 1;
  static constexpr unsigned char highSide = 2;

  Index lowestClose(Index survivor, const NodeIn3D& p, Index best) const {
    for (Index s = survivor; s != noIndex; s = chain[s])
      if (s < best && isClose(nodes[s], p, tolerance))
        best = s;
    return best;
  }

  static std::uint64_t hashOf(const Cell& key) {
    std::uint64_t h = static_cast<std::uint64_t>(key.c[0]) * 0x9E3779B97F4A7C15ull +
                      static_cast<std::uint64_t>(key.c[1]) * 0xC2B2AE3D27D4EB4Full +
                      static_cast<std::uint64_t>(key.c[2]) * 0x165667B19E3779F9ull;
    // Products carry low bits upwards only; fold the high bits back down.
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return h;
  }

  // The slot holding the newest survivor of the cell, or the empty slot where it
  // would go; the table holds node numbers, compared by their cells.
  std::size_t findSlot(const Cell& key, std::size_t slot) const {
    for (;; slot = (slot + 1) & mask) {
      const Index head = table[slot];
      if (head == noIndex || sameCell(cells[head], key))
        return slot;
    }
  }

  const std::vector<NodeIn3D>& nodes;
  const double tolerance;
  const bool infiniteTolerance;
  std::vector<Cell>& cells;         // per node
  std::vector<unsigned char>& near; // per node: the cell borders it lies close to
  std::vector<std::uint64_t>& hash; // per node: the hash of its cell
  std::vector<Index>& chain;        // per survivor: the next older survivor of its cell
  std::vector<Index>& table;        // per slot: the newest survivor of a cell
  std::vector<Index>& usedSlots;    // the slots this repair filled
  std::size_t mask = 0;
};

// For every node, the node it is merged into, or itself when it survives.
void mergeTargets(const std::vector<NodeIn3D>& nodes, double tolerance, RepairScratch& scratch) {
  const Index n = static_cast<Index>(nodes.size());
  std::vector<Index>& target = scratch.target;
  target.resize(n);
  for (Index q = 0; q < n; ++q)
    target[q] = q;
  // A tolerance below 0 or not a number is never >= a difference.
  if (n < 2 || !(tolerance >= 0))
    return;
  SurvivorGrid grid(nodes, tolerance, scratch);
  constexpr Index ahead = 16;
  for (Index q = 0; q < n; ++q) {
    if (q + ahead < n)
      grid.prefetch(q + ahead);
    if (!grid.takesPart(nodes[q]))
      continue;
    const Index into = grid.mergeOrAdd(q);
    if (into != noIndex)
      target[q] = into;
  }
}

// An entry equal to the one before it goes, unless it is the branch's last entry.
void collapseRepeats(std::vector<Index>& entries) {
  if (entries.size() < 2)
    return;
  std::size_t kept = 1;
  for (std::size_t k = 1; k < entries.size(); ++k)
    if (entries[k] != entries[kept - 1] || k + 1 == entries.size())
      entries[kept++] = entries[k];
  entries.resize(kept);
}

// A branch being joined: logically reverse(front) followed by back, so reversing it
// is a swap and appending goes to the back.
struct Chain {
  std::vector<Index>& front;
  std::vector<Index>& back;
  Index first() const { return front.empty() ? back.front() : front.back(); }
  Index last() const { return back.empty() ? front.front() : back.back(); }
  void reverse() { front.swap(back); }
  // Hands the entries to `entries` (empty on entry) and leaves the chain empty.
  void moveTo(std::vector<Index>& entries) {
    if (front.empty()) {
      entries.swap(back);
      return;
    }
    entries.assign(front.rbegin(), front.rend());
    entries.insert(entries.end(), back.begin(), back.end());
    front.clear();
    back.clear();
  }
};

// Joins branch c with the first later branch that has an end at a node of count
// exactly 2. Since counts never under-estimate, such a node holds at most two branch
// ends, so the candidates come from a short per-node list of the branches that had an
// end there, checked against the branches as they are now.
void joinAtTwoConnectionEnds(std::vector<NodeIn3D>& nodes, std::vector<BasicBranch>& branches,
                             RepairScratch& scratch) {
  const Index count = static_cast<Index>(branches.size());
  std::vector<char>& alive = scratch.alive;
  std::vector<Index>& endHead = scratch.endHead;
  std::vector<RepairScratch::EndLink>& links = scratch.endLinks;
  alive.assign(count, 1);
  endHead.assign(nodes.size(), noIndex);
  links.clear();
  auto note = [&](Index node, Index b) {
    if (nodes[node].connections != 2)
      return;
    links.push_back({b, endHead[node]});
    endHead[node] = static_cast<Index>(links.size() - 1);
  };
  for (Index b = 0; b < count; ++b) {
    const std::vector<Index>& e = branches[b].nodeIndices;
    note(e.front(), b);
    if (e.back() != e.front())
      note(e.back(), b);
  }
  auto partner = [&](Index node, Index c) {
    Index best = noIndex;
    for (Index link = endHead[node]; link != noIndex; link = links[link].next) {
      const Index l = links[link].branch;
      if (l <= c || l >= best || !alive[l])
        continue;
      const std::vector<Index>& e = branches[l].nodeIndices;
      if (e.front() == node || e.back() == node)
        best = l;
    }
    return best;
  };
  Chain chain{scratch.front, scratch.back};
  chain.front.clear();
  chain.back.clear();
  // Appends branch l, oriented to continue from `node`, without that shared entry.
  auto append = [&](Index l, Index node) {
    const std::vector<Index>& e = branches[l].nodeIndices;
    if (e.front() == node)
      chain.back.insert(chain.back.end(), e.begin() + 1, e.end());
    else
      chain.back.insert(chain.back.end(), e.rbegin() + 1, e.rend());
    alive[l] = 0;
    std::vector<Index>().swap(branches[l].nodeIndices);
  };
  for (Index c = 0; c < count; ++c) {
    if (!alive[c])
      continue;
    chain.back.swap(branches[c].nodeIndices);
    for (;;) {
      const Index f = chain.first();
      if (nodes[f].connections == 2) {
        const Index l = partner(f, c);
        if (l == noIndex)
          break;
        chain.reverse();
        append(l, f);
        note(chain.last(), c);
        continue;
      }
      const Index g = chain.last();
      if (nodes[g].connections == 2) {
        const Index l = partner(g, c);
        if (l == noIndex)
          break;
        append(l, g);
        note(chain.last(), c);
        continue;
      }
      break;
    }
    branches[c].nodeIndices.clear();
    chain.moveTo(branches[c].nodeIndices);
  }
  Index kept = 0;
  for (Index b = 0; b < count; ++b)
    if (alive[b]) {
      if (kept != b)
        branches[kept] = std::move(branches[b]);
      ++kept;
    }
  branches.erase(branches.begin() + kept, branches.end());
}

} // namespace

bool repairConnectivity(TreeStructure& tree, double tolerance, RepairScratch& scratch) {
  std::vector<NodeIn3D>& nodes = tree.nodes;
  std::vector<BasicBranch>& branches = tree.branches;
  if (branches.empty() || nodes.empty())
    return false;
  const std::size_t oldCount = nodes.size();
  // An entry outside the node list cannot be counted or renumbered.
  for (const BasicBranch& b : branches)
    for (Index e : b.nodeIndices)
      if (e >= oldCount)
        return false;

  for (NodeIn3D& node : nodes)
    node.connections = 0;
  std::size_t keptBranches = 0;
  for (std::size_t i = 0; i < branches.size(); ++i) {
    const std::vector<Index>& e = branches[i].nodeIndices;
    if (e.empty())
      continue;
    nodes[e.front()].connections += 1;
    if (e.size() >= 2)
      nodes[e.back()].connections += 1;
    for (std::size_t k = 1; k + 1 < e.size(); ++k)
      nodes[e[k]].connections += 2;
    if (keptBranches != i)
      branches[keptBranches] = std::move(branches[i]);
    ++keptBranches;
  }
  branches.erase(branches.begin() + keptBranches, branches.end());

  // Unreferenced nodes go; the renumbering is applied to the entries together with
  // that of the merge below.
  std::vector<Index>& newIndex = scratch.newIndex;
  newIndex.assign(oldCount, noIndex);
  Index keptNodes = 0;
  for (std::size_t j = 0; j < oldCount; ++j)
    if (nodes[j].connections != 0) {
      newIndex[j] = keptNodes;
      nodes[keptNodes++] = nodes[j];
    }
  nodes.resize(keptNodes);
  if (branches.empty() || nodes.empty())
    return false;

  mergeTargets(nodes, tolerance, scratch);
  const std::vector<Index>& target = scratch.target;
  std::vector<Index>& rank = scratch.rank;
  rank.resize(keptNodes);
  Index survivors = 0;
  for (Index q = 0; q < keptNodes; ++q)
    if (target[q] != q)
      nodes[target[q]].connections += nodes[q].connections;
  const bool moveCells =
      scratch.keepCells && scratch.places.size() >= keptNodes && scratch.cells.size() >= keptNodes;
  for (Index q = 0; q < keptNodes; ++q)
    if (target[q] == q) {
      rank[q] = survivors;
      if (moveCells) {
        scratch.places[survivors] = scratch.places[q];
        scratch.cells[survivors] = scratch.cells[q];
        scratch.near[survivors] = scratch.near[q];
        scratch.hash[survivors] = scratch.hash[q];
      }
      nodes[survivors++] = nodes[q];
    }
  nodes.resize(survivors);
  for (std::size_t j = 0; j < oldCount; ++j)
    if (newIndex[j] != noIndex)
      newIndex[j] = rank[target[newIndex[j]]];
  for (BasicBranch& b : branches) {
    for (Index& e : b.nodeIndices)
      e = newIndex[e];
    collapseRepeats(b.nodeIndices);
  }

  joinAtTwoConnectionEnds(nodes, branches, scratch);
  return true;
}

bool Tree::correctConnectivity(double tolerance) {
  RepairScratch scratch;
  return repairConnectivity(*this, tolerance, scratch);
}
