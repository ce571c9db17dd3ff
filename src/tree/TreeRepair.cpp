#include "tree/ConnectivityRepair.h"
#include "tree/SurvivorGrid.h"
#include "tree/Tree.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

// Connectivity repair. Real trees hold up to a million nodes, so every step runs in
// (near) linear time while giving exactly the outcome of the pairwise merge and the
// list-order join search.

namespace {

using Index = std::uint32_t;
constexpr Index noIndex = std::numeric_limits<Index>::max();

// For every node, the node it is merged into, or itself when it survives.
void mergeTargets(const std::vector<NodeIn3D>& nodes, double tolerance,
                  std::vector<Index>& target) {
  const std::size_t n = nodes.size();
  target.resize(n);
  for (std::size_t q = 0; q < n; ++q)
    target[q] = static_cast<Index>(q);
  // A tolerance below 0 or not a number is never >= a difference.
  if (n < 2 || !(tolerance >= 0))
    return;
  SurvivorGrid grid(nodes, tolerance);
  grid.reserve(n);
  // Places are worked out a few nodes ahead, so that their table slots are in the cache
  // when the nodes are looked up.
  constexpr std::size_t ahead = 8;
  SurvivorGrid::Place places[ahead];
  bool takePart[ahead];
  auto prepare = [&](std::size_t q) {
    if (q >= n)
      return;
    takePart[q % ahead] = grid.takesPart(nodes[q]);
    if (takePart[q % ahead]) {
      places[q % ahead] = grid.placeOf(nodes[q]);
      grid.prefetch(places[q % ahead]);
    }
  };
  for (std::size_t q = 0; q < ahead; ++q)
    prepare(q);
  for (std::size_t q = 0; q < n; ++q) {
    if (takePart[q % ahead]) {
      const SurvivorGrid::Place place = places[q % ahead];
      const Index into = grid.lowestClose(nodes[q], place);
      if (into == SurvivorGrid::none)
        grid.add(static_cast<Index>(q), place);
      else
        target[q] = into;
    }
    prepare(q + ahead);
  }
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
void joinAtTwoConnectionEnds(std::vector<NodeIn3D>& nodes, std::vector<BasicBranch>& branches) {
  struct EndLink {
    Index branch;
    Index next;
  };
  const Index count = static_cast<Index>(branches.size());
  std::vector<char> alive(count, 1);
  std::vector<Index> endHead(nodes.size(), noIndex);
  std::vector<EndLink> links;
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
  std::vector<Index> front, back;
  Chain chain{front, back};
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

  std::vector<Index> target;
  mergeTargets(nodes, tolerance, target);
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
    collapseRepeats(b.nodeIndices, [](Index) {});
  }

  joinAtTwoConnectionEnds(nodes, branches);
  return true;
}
