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
constexpr Index noIndex = std::numeric_limits<Index>::max();

bool isClose(const NodeIn3D& a, const NodeIn3D& b, double tolerance) {
  return tolerance >= std::fabs(a.x - b.x) && tolerance >= std::fabs(a.y - b.y) &&
         tolerance >= std::fabs(a.z - b.z);
}

// Survivors of the merge, bucketed in a spatial hash. Only survivors are stored: a
// node is merged into the lowest-numbered earlier survivor close to it, which is the
// node that absorbs it when every later node is compared with each survivor in turn.
class SurvivorGrid {
public:
  SurvivorGrid(const std::vector<NodeIn3D>& nodes, double tolerance)
      : nodes(nodes), tolerance(tolerance), infiniteTolerance(std::isinf(tolerance)) {
    std::size_t members = 0;
    double magnitude = 0;
    for (const NodeIn3D& p : nodes) {
      if (!takesPart(p))
        continue;
      ++members;
      magnitude = std::max({magnitude, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    }
    // A power of two, so scaling by it is exact, and at least 256 tolerances: close
    // nodes then lie in one cell, or in neighbouring cells when one of them is within
    // 1/64 of a cell border. The 2^-60 bound keeps cell numbers inside 64 bits.
    const double wanted = std::max({tolerance * 256, magnitude * 0x1p-60, DBL_MIN});
    singleCell = infiniteTolerance || !(wanted <= 0x1p1000);
    if (!singleCell) {
      int exponent = 0;
      std::frexp(wanted, &exponent);
      inverseEdge = std::ldexp(1.0, -exponent);
    }
    std::size_t capacity = 16;
    while (capacity < members + members / 2)
      capacity *= 2;
    table.assign(capacity, noIndex);
    mask = capacity - 1;
    survivors.reserve(members);
  }

  // The nodes that can be close to anything: with a finite tolerance those with
  // finite coordinates (an infinite difference is never within it), with an
  // infinite one all but those with a coordinate that is not a number.
  bool takesPart(const NodeIn3D& p) const {
    if (infiniteTolerance)
      return !std::isnan(p.x) && !std::isnan(p.y) && !std::isnan(p.z);
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
  }

  // Lowest-numbered survivor close to node q, or noIndex after q was added as one.
  Index mergeOrAdd(Index q) {
    const NodeIn3D& p = nodes[q];
    Cell own;
    int low[3] = {0, 0, 0};
    int high[3] = {0, 0, 0};
    if (!singleCell) {
      const double scaled[3] = {p.x * inverseEdge, p.y * inverseEdge, p.z * inverseEdge};
      for (int axis = 0; axis < 3; ++axis) {
        // |scaled| < 2^61, so truncation is exact and the fraction is exact.
        std::int64_t floor = static_cast<std::int64_t>(scaled[axis]);
        floor -= scaled[axis] < static_cast<double>(floor);
        const double fraction = scaled[axis] - static_cast<double>(floor);
        own.c[axis] = floor;
        low[axis] = -(fraction < 1.0 / 64);
        high[axis] = fraction > 63.0 / 64;
      }
    }
    Index best = noIndex;
    for (int dx = low[0]; dx <= high[0]; ++dx)
      for (int dy = low[1]; dy <= high[1]; ++dy)
        for (int dz = low[2]; dz <= high[2]; ++dz) {
          const Cell key{{own.c[0] + dx, own.c[1] + dy, own.c[2] + dz}};
          for (Index s = table[findSlot(key)]; s != noIndex; s = survivors[s].next)
            if (survivors[s].node < best && isClose(nodes[survivors[s].node], p, tolerance))
              best = survivors[s].node;
        }
    if (best != noIndex)
      return best;
    Index& head = table[findSlot(own)];
    survivors.push_back({own, q, head});
    head = static_cast<Index>(survivors.size() - 1);
    return noIndex;
  }

private:
  struct Cell {
    std::int64_t c[3] = {0, 0, 0};
    bool operator==(const Cell& o) const {
      return c[0] == o.c[0] && c[1] == o.c[1] && c[2] == o.c[2];
    }
  };
  struct Survivor {
    Cell cell;
    Index node;
    Index next; // the previous survivor of the same cell
  };

  // Slot holding the cell's newest survivor, or the empty slot where it would go.
  std::size_t findSlot(const Cell& key) const {
    std::uint64_t h = static_cast<std::uint64_t>(key.c[0]) * 0x9E3779B97F4A7C15ull +
                      static_cast<std::uint64_t>(key.c[1]) * 0xC2B2AE3D27D4EB4Full +
                      static_cast<std::uint64_t>(key.c[2]) * 0x165667B19E3779F9ull;
    // Products only carry low bits upwards; fold the high bits back down.
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    for (std::size_t slot = h & mask;; slot = (slot + 1) & mask) {
      const Index head = table[slot];
      if (head == noIndex || survivors[head].cell == key)
        return slot;
    }
  }

  const std::vector<NodeIn3D>& nodes;
  const double tolerance;
  const bool infiniteTolerance;
  bool singleCell = true;
  double inverseEdge = 0;
  std::vector<Survivor> survivors;
  std::vector<Index> table; // per slot: the newest survivor of its cell
  std::size_t mask = 0;
};

// For every node, the node it is merged into, or itself when it survives.
std::vector<Index> mergeTargets(const std::vector<NodeIn3D>& nodes, double tolerance) {
  const Index n = static_cast<Index>(nodes.size());
  std::vector<Index> target(n);
  for (Index q = 0; q < n; ++q)
    target[q] = q;
  // A tolerance below 0 or not a number is never >= a difference.
  if (n < 2 || !(tolerance >= 0))
    return target;
  SurvivorGrid grid(nodes, tolerance);
  for (Index q = 0; q < n; ++q) {
    if (!grid.takesPart(nodes[q]))
      continue;
    const Index into = grid.mergeOrAdd(q);
    if (into != noIndex)
      target[q] = into;
  }
  return target;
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
  std::vector<Index> front;
  std::vector<Index> back;
  Index first() const { return front.empty() ? back.front() : front.back(); }
  Index last() const { return back.empty() ? front.front() : back.back(); }
  void reverse() { front.swap(back); }
  std::vector<Index> take() {
    std::vector<Index> result(front.rbegin(), front.rend());
    result.insert(result.end(), back.begin(), back.end());
    return result;
  }
};

// Joins branch c with the first later branch that has an end at a node of count
// exactly 2. Since counts never under-estimate, such a node holds at most two branch
// ends, so the candidates come from a small per-node list of the branches that had an
// end there, checked against the branches as they are now.
void joinAtTwoConnectionEnds(std::vector<NodeIn3D>& nodes, std::vector<BasicBranch>& branches) {
  const std::size_t count = branches.size();
  std::vector<char> alive(count, 1);
  struct Link {
    Index branch;
    Index next;
  };
  std::vector<Index> endHead(nodes.size(), noIndex);
  std::vector<Link> links;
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
  // Appends branch l, oriented to continue from `node`, without that shared entry.
  auto append = [&](Chain& chain, Index l, Index node) {
    const std::vector<Index>& e = branches[l].nodeIndices;
    if (e.front() == node)
      chain.back.insert(chain.back.end(), e.begin() + 1, e.end());
    else
      chain.back.insert(chain.back.end(), e.rbegin() + 1, e.rend());
    alive[l] = 0;
    std::vector<Index>().swap(branches[l].nodeIndices);
  };
  Chain chain;
  for (Index c = 0; c < count; ++c) {
    if (!alive[c])
      continue;
    chain.front.clear();
    chain.back.swap(branches[c].nodeIndices);
    for (;;) {
      const Index f = chain.first();
      if (nodes[f].connections == 2) {
        const Index l = partner(f, c);
        if (l == noIndex)
          break;
        chain.reverse();
        append(chain, l, f);
        note(chain.last(), c);
        continue;
      }
      const Index g = chain.last();
      if (nodes[g].connections == 2) {
        const Index l = partner(g, c);
        if (l == noIndex)
          break;
        append(chain, l, g);
        note(chain.last(), c);
        continue;
      }
      break;
    }
    branches[c].nodeIndices = chain.take();
    chain.back.clear();
  }
  std::size_t kept = 0;
  for (std::size_t b = 0; b < count; ++b)
    if (alive[b]) {
      if (kept != b)
        branches[kept] = std::move(branches[b]);
      ++kept;
    }
  branches.erase(branches.begin() + kept, branches.end());
}

} // namespace

bool Tree::correctConnectivity(double tolerance) {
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
  std::vector<Index> newIndex(oldCount, noIndex);
  Index keptNodes = 0;
  for (std::size_t j = 0; j < oldCount; ++j)
    if (nodes[j].connections != 0) {
      newIndex[j] = keptNodes;
      nodes[keptNodes++] = nodes[j];
    }
  nodes.resize(keptNodes);
  if (branches.empty() || nodes.empty())
    return false;

  const std::vector<Index> target = mergeTargets(nodes, tolerance);
  std::vector<Index> rank(keptNodes);
  Index survivors = 0;
  for (Index q = 0; q < keptNodes; ++q)
    if (target[q] != q)
      nodes[target[q]].connections += nodes[q].connections;
  for (Index q = 0; q < keptNodes; ++q)
    if (target[q] == q) {
      rank[q] = survivors;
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

  joinAtTwoConnectionEnds(nodes, branches);
  return true;
}
