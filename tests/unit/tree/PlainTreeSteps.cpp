/*
 * Simple forms of three tree steps over a TreeStructure's node list and branches of node indices.
 * correctConnectivity recounts each node's connections from the branches and drops empty branches
 * and unreferenced nodes. It then merges nearby nodes and joins branches through two-connection
 * ends. Both rebuild functions run it first with tolerance 1e-6 and rely on the counts it leaves.
 * One re-walks branches from a leaf into long chains; the other splits branches at interior
 * junctions.
 */
#include "PlainTreeSteps.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plain {

using Entries = std::vector<std::uint32_t>;

bool correctConnectivity(TreeStructure& tree, double tolerance) {
  std::vector<NodeIn3D>& nodes = tree.nodes;
  std::vector<BasicBranch>& branches = tree.branches;
  // Refuse an empty tree.
  if (branches.empty() || nodes.empty())
    return false;
  // Indices are checked before any change. The later false return comes after the tree has been
  // edited.
  for (const BasicBranch& b : branches)
    for (std::uint32_t e : b.nodeIndices)
      if (e >= nodes.size())
        return false;
  // Recount from scratch.
  for (NodeIn3D& n : nodes)
    n.connections = 0;
  // Count, dropping empty branches.
  for (std::size_t i = 0; i < branches.size();) {
    Entries& e = branches[i].nodeIndices;
    if (e.empty()) {
      branches.erase(branches.begin() + i);
      continue;
    }
    // An end counts once and an interior entry twice, so branch [4,7,9] gives nodes 4, 7 and 9 the
    // counts 1, 2 and 1.
    nodes[e.front()].connections += 1;
    if (e.size() >= 2)
      nodes[e.back()].connections += 1;
    for (std::size_t k = 1; k + 1 < e.size(); ++k)
      nodes[e[k]].connections += 2;
    ++i;
  }
  // Drop unreferenced nodes.
  for (std::size_t j = 0; j < nodes.size();) {
    // Higher indices shift down after an erase and j stays put, so the node moved into slot j is
    // checked too.
    if (nodes[j].connections == 0) {
      nodes.erase(nodes.begin() + j);
      for (BasicBranch& b : branches)
        for (std::uint32_t& e : b.nodeIndices)
          if (e > j)
            --e;
      continue;
    }
    ++j;
  }
  if (branches.empty() || nodes.empty())
    return false;
  // Merge every pair within tolerance, in index order.
  if (nodes.size() > 1)
    for (std::size_t k = 0; k + 1 < nodes.size(); ++k)
      for (std::size_t l = k + 1; l < nodes.size();) {
        const NodeIn3D& a = nodes[k];
        const NodeIn3D& b = nodes[l];
        // Nodes are close when every axis differs by at most tolerance. k keeps its position,
        // takes l's count and references, and l stays put to test the next node.
        const bool close = tolerance >= std::fabs(a.x - b.x) && tolerance >= std::fabs(a.y - b.y) &&
                           tolerance >= std::fabs(a.z - b.z);
        if (!close) {
          ++l;
          continue;
        }
        nodes[k].connections += nodes[l].connections;
        nodes.erase(nodes.begin() + l);
        for (BasicBranch& br : branches)
          for (std::uint32_t& e : br.nodeIndices) {
            if (e == l)
              e = static_cast<std::uint32_t>(k);
            else if (e > l)
              --e;
          }
      }
  // Collapse repeated entries.
  for (BasicBranch& br : branches) {
    Entries& e = br.nodeIndices;
    if (e.size() < 2)
      continue;
    for (std::size_t i = 1; i < e.size();) {
      // Never removes the last entry, so [3,3,5,5] becomes [3,5,5].
      if (e[i] == e[i - 1] && i != e.size() - 1)
        e.erase(e.begin() + i);
      else
        ++i;
    }
  }
  // Join at two-connection ends. At the first entry the branch is reversed first.
  auto joinAt = [&](std::size_t c, std::uint32_t end, bool atFirst) {
    for (std::size_t l = c + 1; l < branches.size(); ++l) {
      const Entries el = branches[l].nodeIndices;
      Entries ec = branches[c].nodeIndices;
      if (atFirst)
        std::reverse(ec.begin(), ec.end());
      if (el.front() == end) {
        ec.insert(ec.end(), el.begin() + 1, el.end());
      } else if (el.back() == end) {
        for (std::size_t k = el.size() - 1; k-- > 0;)
          ec.push_back(el[k]);
      } else {
        continue;
      }
      branches[c].nodeIndices = ec;
      branches.erase(branches.begin() + l);
      return true;
    }
    return false;
  };
  // After a join, c is re-examined, so a whole chain of two-connection ends joins into one branch.
  for (std::size_t c = 0; c < branches.size();) {
    const std::uint32_t f = branches[c].nodeIndices.front();
    if (nodes[f].connections == 2) {
      if (!joinAt(c, f, true))
        ++c;
      continue;
    }
    const std::uint32_t g = branches[c].nodeIndices.back();
    if (nodes[g].connections == 2) {
      if (!joinAt(c, g, false))
        ++c;
      continue;
    }
    ++c;
  }
  return true;
}

namespace {

// Picks the one-connection end with the largest radius, keeping the first on a tie. Otherwise it
// falls back to the first remaining entry, so remaining must not be empty.
std::uint32_t chooseRoot(const TreeStructure& tree, const std::vector<Entries>& remaining) {
  bool chosen = false;
  std::uint32_t root = 0;
  for (const Entries& e : remaining)
    for (std::uint32_t end : {e.front(), e.back()}) {
      if (tree.nodes[end].connections != 1)
        continue;
      if (!chosen || static_cast<double>(tree.nodes[end].radius) >
                         static_cast<double>(tree.nodes[root].radius)) {
        root = end;
        chosen = true;
      }
    }
  return chosen ? root : remaining.front().front();
}

// Takes the first remaining branch touching b, turns it to start at b and appends it without
// repeating b. It then continues from its last entry until no branch touches that node.
void walk(std::uint32_t b, std::vector<Entries>& remaining, std::vector<Entries>& output) {
  Entries path;
  for (;;) {
    std::size_t found = remaining.size();
    for (std::size_t i = 0; i < remaining.size(); ++i) {
      const Entries& e = remaining[i];
      if ((e.size() == 1 && e[0] == b) || e.front() == b || e.back() == b) {
        found = i;
        break;
      }
    }
    if (found == remaining.size())
      break;
    Entries taken = remaining[found];
    if (taken.front() != b)
      std::reverse(taken.begin(), taken.end());
    if (path.empty())
      path = taken;
    else
      path.insert(path.end(), taken.begin() + 1, taken.end());
    remaining.erase(remaining.begin() + found);
    b = path.back();
  }
  if (!path.empty())
    output.push_back(path);
}

} // namespace

bool rebuildTreeLongBranches(TreeStructure& tree) {
  if (!correctConnectivity(tree, 1e-6))
    return false;
  std::vector<Entries> remaining;
  for (const BasicBranch& b : tree.branches)
    remaining.push_back(b.nodeIndices);
  std::vector<Entries> output;
  // Records how far the output has been searched for junctions, nodes with three or more
  // connections. Each junction walks one branch, and the scan resumes after it.
  std::size_t scanBranch = 0;
  std::size_t scanEntry = 0;
  walk(chooseRoot(tree, remaining), remaining, output);
  for (;;) {
    bool walked = false;
    while (!walked && scanBranch < output.size()) {
      while (scanEntry < output[scanBranch].size()) {
        const std::uint32_t v = output[scanBranch][scanEntry++];
        if (tree.nodes[v].connections >= 3) {
          walk(v, remaining, output);
          walked = true;
          break;
        }
      }
      if (!walked) {
        ++scanBranch;
        scanEntry = 0;
      }
    }
    if (walked)
      continue;
    if (remaining.empty())
      break;
    // Restarting the scan lets junctions already passed be met again.
    const std::uint32_t root = chooseRoot(tree, remaining);
    scanBranch = 0;
    scanEntry = 0;
    walk(root, remaining, output);
  }
  tree.branches.clear();
  for (const Entries& e : output)
    tree.branches.push_back(BasicBranch{e});
  return true;
}

bool rebuildTreeShortBranches(TreeStructure& tree) {
  if (!correctConnectivity(tree, 1e-6))
    return false;
  // The loop rereads size, so pushed tails are split again. With node 5 as a junction, [1,5,8,9]
  // becomes [1,5] and [5,8,9].
  for (std::size_t j = 0; j < tree.branches.size(); ++j) {
    Entries& e = tree.branches[j].nodeIndices;
    if (e.size() < 3)
      continue;
    for (std::size_t k = 1; k + 2 <= e.size(); ++k)
      if (tree.nodes[e[k]].connections > 2) {
        // The tail is copied before resize drops it. e is not used after push_back, which may move
        // the branches' storage.
        Entries tail(e.begin() + k, e.end());
        e.resize(k + 1);
        tree.branches.push_back(BasicBranch{tail});
        break;
      }
  }
  return true;
}

} // namespace plain
