#include "tree/BranchByBranchRepair.h"

#include "tree/ConnectivityRepair.h"

#include <algorithm>
#include <cstddef>

BranchByBranchRepair::BranchByBranchRepair(double tolerance) : grid(nodes, tolerance) {}

void BranchByBranchRepair::addBranch(const std::vector<NodeIn3D>& branchNodes) {
  const std::size_t m = branchNodes.size();
  if (m == 0)
    return;
  countWasTwo.clear();
  // The recount: entries the last collapse removed count no more.
  for (const auto& [node, amount] : overcounts) {
    touch(node);
    nodes[node].connections -= amount;
  }
  overcounts.clear();

  // The new nodes count 1 at an end of their branch and 2 inside it; in order, each is
  // merged into a survivor or survives. Their cells are looked up ahead, so that the
  // lookups find them in the cache.
  places.resize(m);
  for (std::size_t i = 0; i < m; ++i)
    if (grid.takesPart(branchNodes[i])) {
      places[i] = grid.placeOf(branchNodes[i]);
      grid.prefetch(places[i]);
    }
  added.resize(m);
  for (std::size_t i = 0; i < m; ++i) {
    NodeIn3D node = branchNodes[i];
    node.connections = i == 0 || i + 1 == m ? 1 : 2;
    added[i] = mergeOrAppend(node, places[i]);
  }

  Branch fresh;
  collapse(fresh, added);
  for (Index b : uncollapsed) {
    std::vector<Index> e = entries(branches[b]);
    collapse(branches[b], e);
  }
  uncollapsed.clear();

  const Index newBranch = static_cast<Index>(branches.size());
  const Index newFirst = first(fresh);
  const Index newLast = last(fresh);
  branches.push_back(std::move(fresh));
  noteEnd(newFirst, newBranch);
  if (newLast != newFirst)
    noteEnd(newLast, newBranch);

  candidates.assign(1, newBranch);
  for (const auto& [node, wasTwo] : countWasTwo) {
    touched[node] = 0;
    if ((nodes[node].connections == 2) != wasTwo)
      addBranchesEndingAt(node);
  }
  for (Index end : {newFirst, newLast})
    if (nodes[end].connections == 2)
      addBranchesEndingAt(end);
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  for (Index c : candidates)
    if (branches[c].alive)
      joinFrom(c);
}

TreeStructure BranchByBranchRepair::tree() const {
  TreeStructure t;
  t.nodes = nodes;
  for (const Branch& b : branches)
    if (b.alive)
      t.branches.push_back(BasicBranch{entries(b)});
  return t;
}

TreeStructure BranchByBranchRepair::take() && {
  TreeStructure t;
  for (Branch& b : branches)
    if (b.alive) {
      t.branches.push_back(BasicBranch{entries(b)});
      std::vector<Index>().swap(b.front);
      std::vector<Index>().swap(b.back);
    }
  t.nodes.swap(nodes);
  return t;
}

BranchByBranchRepair::Index BranchByBranchRepair::entry(const Branch& b, std::size_t position) {
  if (position < b.front.size())
    return b.front[b.front.size() - 1 - position];
  return b.back[position - b.front.size()];
}

std::vector<BranchByBranchRepair::Index> BranchByBranchRepair::entries(const Branch& b) {
  std::vector<Index> e;
  e.reserve(length(b));
  e.assign(b.front.rbegin(), b.front.rend());
  e.insert(e.end(), b.back.begin(), b.back.end());
  return e;
}

// A collapse keeps a repeat only as the last two entries.
bool BranchByBranchRepair::collapseLeavesAlone(const Branch& b) {
  if (b.repeats == 0)
    return true;
  const std::size_t n = length(b);
  return b.repeats == 1 && entry(b, n - 1) == entry(b, n - 2);
}

BranchByBranchRepair::Index BranchByBranchRepair::mergeOrAppend(const NodeIn3D& node,
                                                                const SurvivorGrid::Place& place) {
  const bool takesPart = grid.takesPart(node);
  if (takesPart) {
    const Index into = grid.lowestClose(node, place);
    if (into != SurvivorGrid::none) {
      touch(into);
      nodes[into].connections += node.connections;
      return into;
    }
  }
  const Index q = static_cast<Index>(nodes.size());
  nodes.push_back(node);
  endHead.push_back(SurvivorGrid::none);
  touched.push_back(0);
  if (takesPart)
    grid.add(q, place);
  return q;
}

void BranchByBranchRepair::collapse(Branch& b, std::vector<Index>& e) {
  collapseRepeats(e, [this](Index node) { overcounts.emplace_back(node, 2); });
  b.front.clear();
  b.back.swap(e);
  const std::size_t n = b.back.size();
  b.repeats = n >= 2 && b.back[n - 1] == b.back[n - 2] ? 1 : 0;
}

void BranchByBranchRepair::touch(Index node) {
  if (touched[node])
    return;
  touched[node] = 1;
  countWasTwo.emplace_back(node, nodes[node].connections == 2);
}

void BranchByBranchRepair::noteEnd(Index node, Index branch) {
  endLinks.push_back({branch, endHead[node]});
  endHead[node] = static_cast<Index>(endLinks.size() - 1);
}

void BranchByBranchRepair::addBranchesEndingAt(Index node) {
  for (Index link = endHead[node]; link != SurvivorGrid::none; link = endLinks[link].next) {
    const Index b = endLinks[link].branch;
    if (branches[b].alive && (first(branches[b]) == node || last(branches[b]) == node))
      candidates.push_back(b);
  }
}

// The first branch after c in list order with an end at the node.
BranchByBranchRepair::Index BranchByBranchRepair::partner(Index node, Index c) const {
  Index best = SurvivorGrid::none;
  for (Index link = endHead[node]; link != SurvivorGrid::none; link = endLinks[link].next) {
    const Index l = endLinks[link].branch;
    if (l <= c || l >= best || !branches[l].alive)
      continue;
    if (first(branches[l]) == node || last(branches[l]) == node)
      best = l;
  }
  return best;
}

// Branch c, which ends at `at`, goes on with branch l oriented to start there, without
// that shared entry; l is gone. The shorter of the two is copied.
void BranchByBranchRepair::absorb(Index c, Index l, Index at) {
  Branch& grower = branches[c];
  Branch& gone = branches[l];
  // A branch of one entry leaves the shared node an end, where it counts 1, not 2.
  if (length(grower) == 1 || length(gone) == 1)
    overcounts.emplace_back(at, 1);
  if (first(gone) != at)
    gone.front.swap(gone.back);
  if (length(gone) <= length(grower)) {
    for (std::size_t k = 1; k < length(gone); ++k)
      grower.back.push_back(entry(gone, k));
  } else {
    // Put c's entries but its last before l's, from c's last-but-one back to its first.
    for (std::size_t k = length(grower) - 1; k-- > 0;)
      gone.front.push_back(entry(grower, k));
    grower.front.swap(gone.front);
    grower.back.swap(gone.back);
  }
  grower.repeats += gone.repeats;
  gone.alive = false;
  std::vector<Index>().swap(gone.front);
  std::vector<Index>().swap(gone.back);
  noteEnd(last(grower), c);
}

// The join pass at branch c: at a first entry of count 2 the branch is reversed and goes
// on with its partner there; else at a last entry of count 2 it goes on with its partner
// there; until neither applies.
void BranchByBranchRepair::joinFrom(Index c) {
  bool joined = false;
  for (;;) {
    Branch& b = branches[c];
    const Index f = first(b);
    if (nodes[f].connections == 2) {
      const Index l = partner(f, c);
      if (l == SurvivorGrid::none)
        break;
      b.front.swap(b.back);
      absorb(c, l, f);
      joined = true;
      continue;
    }
    const Index g = last(b);
    if (nodes[g].connections != 2)
      break;
    const Index l = partner(g, c);
    if (l == SurvivorGrid::none)
      break;
    absorb(c, l, g);
    joined = true;
  }
  if (joined && !collapseLeavesAlone(branches[c]))
    uncollapsed.push_back(c);
}
