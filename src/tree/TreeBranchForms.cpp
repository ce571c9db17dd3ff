#include "tree/Tree.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <queue>
#include <utility>
#include <vector>

namespace {

using Index = std::uint32_t;
constexpr Index noIndex = std::numeric_limits<Index>::max();

// For each node, the branches that start or end there, in list order, each handed
// out once: the first branch not yet taken is what a walk from the node continues
// with.
class EndIndex {
public:
  EndIndex(std::size_t nodeCount, const std::vector<BasicBranch>& branches)
      : start(nodeCount + 1, 0), taken(branches.size(), 0) {
    for (const BasicBranch& b : branches) {
      ++start[b.nodeIndices.front() + 1];
      if (b.nodeIndices.back() != b.nodeIndices.front())
        ++start[b.nodeIndices.back() + 1];
    }
    for (std::size_t v = 0; v < nodeCount; ++v)
      start[v + 1] += start[v];
    cursor.assign(start.begin(), start.end() - 1);
    list.resize(start.back());
    std::vector<Index> fill(cursor);
    for (Index b = 0; b < branches.size(); ++b) {
      const std::vector<Index>& e = branches[b].nodeIndices;
      list[fill[e.front()]++] = b;
      if (e.back() != e.front())
        list[fill[e.back()]++] = b;
    }
  }

  Index takeFirstAt(Index node) {
    Index& k = cursor[node];
    while (k < start[node + 1] && taken[list[k]])
      ++k;
    if (k == start[node + 1])
      return noIndex;
    taken[list[k]] = 1;
    return list[k];
  }

  bool isTaken(Index b) const { return taken[b] != 0; }
  void take(Index b) { taken[b] = 1; }

private:
  std::vector<Index> start;
  std::vector<Index> cursor;
  std::vector<Index> list;
  std::vector<char> taken;
};

// The root of the next walk: among the end nodes of the remaining branches, visited in
// list order (first entry, then last), the first tip unless a later tip has a strictly
// greater radius; without any tip, the first node of the first remaining branch.
class RootChooser {
public:
  RootChooser(const std::vector<NodeIn3D>& nodes, const std::vector<BasicBranch>& branches)
      : nodes(nodes), branches(branches) {
    for (Index b = 0; b < branches.size(); ++b) {
      const std::vector<Index>& e = branches[b].nodeIndices;
      for (Index node : {e.front(), e.back()})
        if (nodes[node].connections == 1) {
          const Index place = static_cast<Index>(tips.size());
          tips.push_back({b, node});
          // A radius that is not a number never beats another; it wins only as the
          // first tip met.
          if (nodes[node].radius == nodes[node].radius)
            thickest.push(place);
        }
    }
  }

  Index choose(const EndIndex& ends) {
    while (firstTip < tips.size() && ends.isTaken(tips[firstTip].branch))
      ++firstTip;
    if (firstTip == tips.size()) {
      while (ends.isTaken(firstBranch))
        ++firstBranch;
      return branches[firstBranch].nodeIndices.front();
    }
    const Tip& first = tips[firstTip];
    if (!(nodes[first.node].radius == nodes[first.node].radius))
      return first.node;
    while (ends.isTaken(tips[thickest.top()].branch))
      thickest.pop();
    return tips[thickest.top()].node;
  }

private:
  struct Tip {
    Index branch;
    Index node;
  };
  // Orders tips by radius, then by the place where they are met, first first.
  struct Thinner {
    const RootChooser* self;
    bool operator()(Index a, Index b) const {
      const float ra = self->nodes[self->tips[a].node].radius;
      const float rb = self->nodes[self->tips[b].node].radius;
      return ra < rb || (ra == rb && a > b);
    }
  };

  const std::vector<NodeIn3D>& nodes;
  const std::vector<BasicBranch>& branches;
  std::vector<Tip> tips;
  std::priority_queue<Index, std::vector<Index>, Thinner> thickest{Thinner{this}};
  std::size_t firstTip = 0;
  Index firstBranch = 0;
};

} // namespace

bool Tree::rebuildTreeLongBranches() {
  if (!correctConnectivity(connectivityTolerance))
    return false;
  EndIndex ends(nodes.size(), branches);
  RootChooser roots(nodes, branches);
  std::size_t remaining = branches.size();
  std::vector<BasicBranch> output;

  auto walk = [&](Index b) {
    std::vector<Index> path;
    for (Index l = ends.takeFirstAt(b); l != noIndex; l = ends.takeFirstAt(b)) {
      --remaining;
      const std::vector<Index>& e = branches[l].nodeIndices;
      const bool forward = e.front() == b;
      if (path.empty()) {
        if (forward)
          path.assign(e.begin(), e.end());
        else
          path.assign(e.rbegin(), e.rend());
      } else if (forward) {
        path.insert(path.end(), e.begin() + 1, e.end());
      } else {
        path.insert(path.end(), e.rbegin() + 1, e.rend());
      }
      b = path.back();
    }
    if (!path.empty())
      output.push_back(BasicBranch{std::move(path)});
  };

  walk(roots.choose(ends));
  std::size_t scanBranch = 0;
  std::size_t scanEntry = 0;
  for (;;) {
    bool walked = false;
    while (scanBranch < output.size()) {
      if (scanEntry == output[scanBranch].nodeIndices.size()) {
        ++scanBranch;
        scanEntry = 0;
        continue;
      }
      const Index v = output[scanBranch].nodeIndices[scanEntry++];
      if (nodes[v].connections >= 3) {
        walk(v);
        walked = true;
        break;
      }
    }
    if (walked)
      continue;
    if (remaining == 0)
      break;
    // A new component. Rescanning the finished part of the output could start no
    // walk: every joint in it was walked from at its last occurrence and found no
    // branch then, so the scan goes on from here.
    walk(roots.choose(ends));
  }
  branches = std::move(output);
  return true;
}

bool Tree::rebuildTreeShortBranches() {
  if (!correctConnectivity(connectivityTolerance))
    return false;
  // Pieces are ranges of the original branches; a piece is cut at its first interior
  // joint and the rest queued at the end of the list, to be cut again in its turn.
  struct Piece {
    Index source;
    Index begin;
    Index end;
  };
  std::vector<Piece> pieces;
  pieces.reserve(branches.size());
  for (Index b = 0; b < branches.size(); ++b)
    pieces.push_back({b, 0, static_cast<Index>(branches[b].nodeIndices.size())});
  for (std::size_t j = 0; j < pieces.size(); ++j) {
    const Piece piece = pieces[j];
    const std::vector<Index>& e = branches[piece.source].nodeIndices;
    for (Index k = piece.begin + 1; k + 1 < piece.end; ++k)
      if (nodes[e[k]].connections > 2) {
        pieces[j].end = k + 1;
        pieces.push_back({piece.source, k, piece.end});
        break;
      }
  }
  std::vector<BasicBranch> output(pieces.size());
  for (std::size_t j = 0; j < pieces.size(); ++j) {
    const std::vector<Index>& e = branches[pieces[j].source].nodeIndices;
    output[j].nodeIndices.assign(e.begin() + pieces[j].begin, e.begin() + pieces[j].end);
  }
  branches = std::move(output);
  return true;
}

bool Tree::splitBranch(unsigned int b, unsigned int k) {
  // k + 1 in 64 bits: k = 2^32 - 1 must not wrap to 0.
  if (b >= branches.size() || k == 0 || std::size_t{k} + 1 >= branches[b].nodeIndices.size())
    return false;
  std::vector<Index>& e = branches[b].nodeIndices;
  BasicBranch tail{std::vector<Index>(e.begin() + k, e.end())};
  e.resize(k + 1);
  branches.push_back(std::move(tail));
  return true;
}

bool Tree::splitNode(unsigned int n) {
  if (n >= nodes.size())
    return false;
  const std::size_t existing = branches.size();
  for (std::size_t b = 0; b < existing; ++b) {
    std::vector<Index> cuts;
    {
      const std::vector<Index>& e = branches[b].nodeIndices;
      for (std::size_t p = 1; p + 1 < e.size(); ++p)
        if (e[p] == n)
          cuts.push_back(static_cast<Index>(p));
    }
    if (cuts.empty())
      continue;
    std::vector<Index> entries = std::move(branches[b].nodeIndices);
    cuts.push_back(static_cast<Index>(entries.size() - 1));
    branches[b].nodeIndices.assign(entries.begin(), entries.begin() + cuts[0] + 1);
    for (std::size_t c = 0; c + 1 < cuts.size(); ++c)
      branches.push_back(BasicBranch{
          std::vector<Index>(entries.begin() + cuts[c], entries.begin() + cuts[c + 1] + 1)});
  }
  return true;
}

bool Tree::removeNode(unsigned int n) {
  if (n >= nodes.size())
    return false;
  nodes.erase(nodes.begin() + n);
  for (BasicBranch& b : branches) {
    std::size_t kept = 0;
    for (Index e : b.nodeIndices)
      if (e != n)
        b.nodeIndices[kept++] = e > n ? e - 1 : e;
    b.nodeIndices.resize(kept);
  }
  return true;
}

bool Tree::removeBranch(unsigned int i, bool correct) {
  if (i >= branches.size())
    return false;
  branches.erase(branches.begin() + i);
  if (correct)
    return correctConnectivity(connectivityTolerance);
  return true;
}

unsigned int Tree::disconnectedNumber(int* labels) const {
  // Parts are the connected components of the graph whose edges join each branch's
  // first and last node; they are numbered by their first branch in list order.
  std::size_t size = nodes.size();
  for (const BasicBranch& b : branches)
    if (!b.nodeIndices.empty())
      size = std::max<std::size_t>(
          {size, b.nodeIndices.front() + std::size_t{1}, b.nodeIndices.back() + std::size_t{1}});
  std::vector<Index> parent(size);
  for (std::size_t v = 0; v < size; ++v)
    parent[v] = static_cast<Index>(v);
  auto find = [&](Index v) {
    while (parent[v] != v) {
      parent[v] = parent[parent[v]];
      v = parent[v];
    }
    return v;
  };
  for (const BasicBranch& b : branches)
    if (!b.nodeIndices.empty())
      parent[find(b.nodeIndices.front())] = find(b.nodeIndices.back());
  std::vector<int> partOfRoot(size, -1);
  int parts = 0;
  for (std::size_t i = 0; i < branches.size(); ++i) {
    int label = -1;
    if (!branches[i].nodeIndices.empty()) {
      int& part = partOfRoot[find(branches[i].nodeIndices.front())];
      if (part < 0)
        part = parts++;
      label = part;
    }
    if (labels)
      labels[i] = label;
  }
  return static_cast<unsigned int>(parts);
}
