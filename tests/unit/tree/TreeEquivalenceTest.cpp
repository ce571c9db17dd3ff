// The fast repair and rebuilds against their literal, step-by-step forms on random
// trees full of coincident and nearly coincident nodes.
#include "PlainTreeSteps.h"
#include "tree/BranchByBranchRepair.h"
#include "tree/Tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// These serve both as coordinates and as tolerances, so the repair is also compared on non-finite
// input.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Bitwise, so NaN matches a NaN with the same bits and -0.0 differs from 0.0, the opposite of what
// == gives.
bool sameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}
bool sameBits(float a, float b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// One line with every node's values and every branch's entries, printed when branches differ.
std::string describe(const TreeStructure& t) {
  std::string text;
  for (const NodeIn3D& n : t.nodes)
    text += "(" + std::to_string(n.x) + " " + std::to_string(n.y) + " " + std::to_string(n.z) +
            " c" + std::to_string(n.connections) + " r" + std::to_string(n.radius) + ") ";
  text += "|";
  for (const BasicBranch& b : t.branches) {
    text += " [";
    for (std::uint32_t e : b.nodeIndices)
      text += " " + std::to_string(e);
    text += " ]";
  }
  return text;
}

// Empty when equal, else where the two trees first differ.
std::string difference(const TreeStructure& fast, const TreeStructure& slow) {
  // Checks the node count, then each node field by field, then the branch count, then the entries;
  // only a branch mismatch prints both trees whole.
  if (fast.nodes.size() != slow.nodes.size())
    return "node count " + std::to_string(fast.nodes.size()) + " vs " +
           std::to_string(slow.nodes.size());
  for (std::size_t i = 0; i < fast.nodes.size(); ++i) {
    const NodeIn3D& a = fast.nodes[i];
    const NodeIn3D& b = slow.nodes[i];
    if (!sameBits(a.x, b.x) || !sameBits(a.y, b.y) || !sameBits(a.z, b.z) ||
        a.connections != b.connections || !sameBits(a.radius, b.radius))
      return "node " + std::to_string(i);
  }
  if (fast.branches.size() != slow.branches.size())
    return "branch count " + std::to_string(fast.branches.size()) + " vs " +
           std::to_string(slow.branches.size());
  for (std::size_t i = 0; i < fast.branches.size(); ++i)
    if (fast.branches[i].nodeIndices != slow.branches[i].nodeIndices)
      return "branch " + std::to_string(i) + "\nfast " + describe(fast) + "\nslow " +
             describe(slow);
  return "";
}

// Every draw comes from one mt19937 in call order, so a failure can be reproduced from its seed
// and round.
class RandomTrees {
public:
  explicit RandomTrees(unsigned seed) : random(seed) {}

  // Uniform over 0 to n - 1; n must be at least 1.
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; }

  // A coordinate near one of a few anchors: exactly on it, within or just beyond
  // the tolerance, on a cell border of the spatial hash, huge, or not finite.
  double coordinate(const std::vector<double>& anchors) {
    // The three zeros give an exact hit three times in fourteen; the other offsets straddle a
    // tolerance of 1e-6 or lie well past it.
    static const double offsets[] = {0,      0,       0,    5e-7,  -5e-7,  1e-6, -1e-6,
                                     1.5e-6, -1.5e-6, 2e-6, -2e-6, 9.9e-7, 3e-4, -3e-4};
    // Two percent of coordinates are special: non-finite, signed zero, huge or subnormal.
    if (chance(0.02)) {
      static const double special[] = {nan, inf, -inf, -0.0, 1e300, -1e300, 1e15, 5e-324};
      return special[below(8)];
    }
    const double anchor = anchors[below(static_cast<int>(anchors.size()))];
    return anchor + offsets[below(14)];
  }

  // Either random entries over a shared node list, or branches that each bring their
  // own copies of their nodes, starting and ending near nodes already there, as the
  // simple-format reader and tip extension build trees.
  TreeStructure tree(int maxNodes, int maxBranches) {
    return chance(0.5) ? sharedNodes(maxNodes, maxBranches) : ownNodes(maxNodes, maxBranches);
  }

  TreeStructure ownNodes(int maxNodes, int maxBranches) {
    const std::vector<double> anchors = someAnchors();
    TreeStructure t;
    const int branchCount = 1 + below(maxBranches);
    // At least 1. For 40 nodes over 12 branches this is 3, so lengths run from 1 to 3, with a cap
    // of 8.
    const int perBranch = std::max(1, maxNodes / branchCount);
    for (int b = 0; b < branchCount; ++b) {
      BasicBranch branch;
      // Five percent of branches are empty.
      const int length = chance(0.05) ? 0 : 1 + below(std::min(perBranch, 8));
      for (int k = 0; k < length; ++k) {
        NodeIn3D node = randomNode(anchors);
        // Seventy percent of the time, each end of a branch lands near a random earlier node, so
        // the repair finds copies to merge or just miss.
        if ((k == 0 || k == length - 1) && !t.nodes.empty() && chance(0.7)) {
          const NodeIn3D& near = t.nodes[below(static_cast<int>(t.nodes.size()))];
          node.x = near.x + nearOffset();
          node.y = near.y + nearOffset();
          node.z = near.z + nearOffset();
        }
        branch.nodeIndices.push_back(static_cast<std::uint32_t>(t.nodes.size()));
        t.nodes.push_back(node);
      }
      t.branches.push_back(branch);
    }
    // A tree whose branches all came out empty still gets one node.
    if (t.nodes.empty())
      t.nodes.push_back(randomNode(anchors));
    return t;
  }

  // Nodes on a lattice far finer than 1e-4 around a coordinate in metres, a few
  // tolerances apart or less and jittered by about one, so that many lie close to one
  // another and chains of close nodes form; branches each bring their own nodes or share
  // them, as in tree().
  TreeStructure denseCloud(int maxNodes, int maxBranches) {
    const double spacing = std::ldexp(below(5) + 1, -21); // 0.48e-6 .. 2.4e-6
    static const double jitters[] = {0, 0, 5e-7, -5e-7, 1e-6, -1e-6, 9.9e-7, 1.01e-6};
    // The origin is 0.0123, 0.0133 or 0.0143, with 2 to 7 lattice points per axis.
    const double origin = 0.0123 + below(3) * 1e-3;
    const int side = 2 + below(6);
    TreeStructure cloud = ownNodes(maxNodes, maxBranches);
    for (NodeIn3D& n : cloud.nodes) {
      n.x = origin + below(side) * spacing + jitters[below(8)];
      n.y = origin + below(side) * spacing + jitters[below(8)];
      // Thirty percent of nodes take the origin's z, which flattens part of the cloud into a
      // plane.
      n.z = chance(0.3) ? origin : origin + below(side) * spacing + jitters[below(8)];
    }
    if (chance(0.5))
      return cloud;
    // Otherwise a shared-index tree takes the cloud's positions. Both trees have at least one
    // node, so the modulo keeps every entry in range and never divides by zero.
    TreeStructure shared = sharedNodes(maxNodes, maxBranches);
    shared.nodes.resize(std::min(shared.nodes.size(), cloud.nodes.size()));
    for (std::size_t i = 0; i < shared.nodes.size(); ++i)
      shared.nodes[i] = cloud.nodes[i];
    for (BasicBranch& b : shared.branches)
      for (std::uint32_t& e : b.nodeIndices)
        e %= static_cast<std::uint32_t>(shared.nodes.size());
    return shared;
  }

  double nearOffset() {
    // Half the offsets are zero, which makes exact copies.
    static const double offsets[] = {0, 0, 0, 0, 0, 1e-6, -1e-6, 5e-7, 2e-6, -1.5e-6};
    return offsets[below(10)];
  }

  // One to five anchors: small integers, multiples of 2^-11 or 2^-12 within four steps of zero,
  // values near 1e9 where doubles are coarse, or values uniform in [-2, 2).
  std::vector<double> someAnchors() {
    std::vector<double> anchors;
    const int anchorCount = 1 + below(5);
    for (int a = 0; a < anchorCount; ++a) {
      switch (below(5)) {
      case 0:
        anchors.push_back(below(4));
        break;
      case 1:
        anchors.push_back(std::ldexp(below(9) - 4, -11));
        break;
      case 2:
        anchors.push_back(std::ldexp(below(9) - 4, -12));
        break;
      case 3:
        anchors.push_back(1e9 + below(3));
        break;
      default:
        anchors.push_back(std::uniform_real_distribution<double>(-2, 2)(random));
        break;
      }
    }
    return anchors;
  }

  NodeIn3D randomNode(const std::vector<double>& anchors) {
    NodeIn3D node;
    node.x = coordinate(anchors);
    // y and z are each zero half the time, so many nodes lie on an axis or in a plane.
    node.y = chance(0.5) ? 0.0 : coordinate(anchors);
    node.z = chance(0.5) ? 0.0 : coordinate(anchors);
    // Counts are random and unrelated to the branches.
    node.connections = static_cast<std::uint32_t>(below(9));
    static const float radii[] = {0, 1, 2, 3, 3, 0.5f, -0.0f, std::nanf("")};
    // Index 7, the NaN, can be drawn only in the 5% of nodes that widen the range, and then one
    // time in eight.
    node.radius = radii[below(chance(0.05) ? 8 : 7)];
    return node;
  }

  // One to maxNodes nodes, shared by zero to maxBranches branches of up to 7 entries, 10% of them
  // empty.
  TreeStructure sharedNodes(int maxNodes, int maxBranches) {
    const std::vector<double> anchors = someAnchors();
    TreeStructure t;
    const int n = 1 + below(maxNodes);
    for (int i = 0; i < n; ++i)
      t.nodes.push_back(randomNode(anchors));
    const int branchCount = below(maxBranches + 1);
    for (int b = 0; b < branchCount; ++b) {
      BasicBranch branch;
      const int length = chance(0.1) ? 0 : 1 + below(7);
      for (int k = 0; k < length; ++k) {
        std::uint32_t e = static_cast<std::uint32_t>(below(n));
        // 15% of entries repeat the one before, which gives consecutive duplicates.
        if (k > 0 && chance(0.15))
          e = branch.nodeIndices.back();
        else if (b > 0 && chance(0.2)) {
          const auto& earlier = t.branches[below(b)].nodeIndices;
          if (!earlier.empty())
            e = chance(0.5) ? earlier.front() : earlier.back();
        }
        branch.nodeIndices.push_back(e);
      }
      t.branches.push_back(branch);
    }
    return t;
  }

private:
  std::mt19937 random;
};

TEST(TreeEquivalence, RepairMatchesPairwiseStepsOnRandomTrees) {
  // 1e-6 appears four times to weight it against zero, negative, NaN, infinite, huge and subnormal
  // tolerances.
  const double tolerances[] = {1e-6, 1e-6, 1e-6, 1e-6,  0,      2e-6,  1e-3,
                               -1,   nan,  inf,  1e300, 5e-324, 1.5e-6};
  for (unsigned seed = 1; seed <= 4; ++seed) {
    RandomTrees random(seed);
    for (int round = 0; round < 5000; ++round) {
      const TreeStructure start = random.tree(40, 12);
      const double tolerance = tolerances[random.below(13)];
      Tree fast(start);
      TreeStructure slow = start;
      const bool fastResult = fast.correctConnectivity(tolerance);
      const bool slowResult = plain::correctConnectivity(slow, tolerance);
      // The result flag and then the whole structure must match bit for bit.
      ASSERT_EQ(fastResult, slowResult) << "seed " << seed << " round " << round;
      ASSERT_EQ(difference(fast, slow), "")
          << "seed " << seed << " round " << round << " tolerance " << tolerance;
    }
  }
}

TEST(TreeEquivalence, RepairMatchesPairwiseStepsOnLargerTrees) {
  RandomTrees random(99);
  for (int round = 0; round < 40; ++round) {
    // Up to 1500 nodes and 400 branches, at the usual tolerance only.
    const TreeStructure start = random.tree(1500, 400);
    Tree fast(start);
    TreeStructure slow = start;
    ASSERT_EQ(fast.correctConnectivity(1e-6), plain::correctConnectivity(slow, 1e-6));
    ASSERT_EQ(difference(fast, slow), "") << "round " << round;
  }
}

// Nodes far closer than 1e-4, where a spatial hash of coarse cells holds them all in a
// few cells.
TEST(TreeEquivalence, RepairMatchesPairwiseStepsOnDenseClouds) {
  const double tolerances[] = {1e-6, 1e-6, 1e-6, 2e-6, 5e-7, 0};
  RandomTrees random(17);
  for (int round = 0; round < 400; ++round) {
    // Every twentieth round uses up to 2000 nodes.
    const TreeStructure start = random.denseCloud(round % 20 == 0 ? 2000 : 200, 60);
    const double tolerance = tolerances[random.below(6)];
    Tree fast(start);
    TreeStructure slow = start;
    ASSERT_EQ(fast.correctConnectivity(tolerance), plain::correctConnectivity(slow, tolerance));
    ASSERT_EQ(difference(fast, slow), "") << "round " << round << " tolerance " << tolerance;
  }
}

TEST(TreeEquivalence, RepeatedRepairMatches) {
  RandomTrees random(7);
  for (int round = 0; round < 3000; ++round) {
    Tree fast(random.tree(30, 10));
    TreeStructure slow = fast;
    // The second pass repairs an already repaired tree, so both forms must also agree when little
    // is left to change.
    for (int pass = 0; pass < 2; ++pass) {
      ASSERT_EQ(fast.correctConnectivity(1e-6), plain::correctConnectivity(slow, 1e-6));
      ASSERT_EQ(difference(fast, slow), "") << "round " << round << " pass " << pass;
    }
  }
}

// The nodes of branch b of t, copied.
std::vector<NodeIn3D> nodesOf(const TreeStructure& t, const BasicBranch& b) {
  std::vector<NodeIn3D> copies;
  for (std::uint32_t e : b.nodeIndices)
    copies.push_back(t.nodes[e]);
  return copies;
}

// addBranch(nodes, true) in literal steps.
void addBranchAndRepair(TreeStructure& t, const std::vector<NodeIn3D>& nodes, double tolerance) {
  // Each node is appended as a new node with a fresh index before the single branch is added; the
  // repair's result is ignored.
  BasicBranch added;
  for (const NodeIn3D& n : nodes) {
    added.nodeIndices.push_back(static_cast<std::uint32_t>(t.nodes.size()));
    t.nodes.push_back(n);
  }
  t.branches.push_back(added);
  plain::correctConnectivity(t, tolerance);
}

// BranchByBranchRepair is fed one branch at a time and compared after every branch, not only at
// the end.
TEST(TreeEquivalence, BranchByBranchRepairMatchesRepairAfterEveryBranch) {
  const double tolerances[] = {1e-6, 1e-6, 1e-6, 1e-6, 1e-3, 2e-6, 0, inf, nan, -1};
  RandomTrees random(5);
  for (int round = 0; round < 3000; ++round) {
    const double tolerance = tolerances[random.below(10)];
    const bool large = round % 10 == 0;
    const int maxNodes = large ? 400 : 40;
    // Every fourth round uses a dense cloud, and every tenth round a larger tree.
    const TreeStructure source = round % 4 == 3 ? random.denseCloud(maxNodes, 12)
                                                : random.ownNodes(maxNodes, large ? 80 : 12);
    BranchByBranchRepair fast(tolerance);
    TreeStructure slow;
    int added = 0;
    for (const BasicBranch& b : source.branches) {
      // Empty branches are skipped on both sides.
      if (b.nodeIndices.empty())
        continue;
      std::vector<NodeIn3D> nodes = nodesOf(source, b);
      // Copies of a node next to it collapse, at the end of a branch into a repeat that
      // later joins may bring inside.
      for (std::size_t k = nodes.size(); k-- > 0;)
        if (random.chance(0.08))
          nodes.insert(nodes.begin() + k, nodes[k]);
      fast.addBranch(nodes);
      addBranchAndRepair(slow, nodes, tolerance);
      ASSERT_EQ(difference(fast.tree(), slow), "")
          << "round " << round << " branch " << added << " tolerance " << tolerance;
      ++added;
    }
  }
}

// A simple-format file read back equals the tree built from its values branch by
// branch with the literal repair after each branch and once more at the end.
TEST(TreeEquivalence, SimpleFormatReaderMatchesBranchByBranchRepair) {
  RandomTrees random(31);
  const char* base = std::getenv("TMPDIR");
  // Placed under TMPDIR, or under /tmp when that is unset or empty, and named with the process id
  // so that parallel runs do not share a file.
  const std::string file = std::string(base && *base ? base : "/tmp") + "/ob-equivalence-" +
                           std::to_string(getpid()) + ".tree";
  // Many small trees, then a few of many branches.
  for (int round = 0; round < 306; ++round) {
    // Rounds 0 to 299 are small; rounds 300 to 305 are large.
    TreeStructure written = round < 300 ? random.ownNodes(60, 12) : random.ownNodes(1500, 400);
    for (NodeIn3D& n : written.nodes) {
      // Values the file can hold.
      if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z))
        n.x = n.y = n.z = 0.5;
      // False only for NaN.
      if (!(n.radius == n.radius))
        n.radius = 1;
    }
    std::vector<BasicBranch> kept;
    for (const BasicBranch& b : written.branches)
      if (!b.nodeIndices.empty())
        kept.push_back(b);
    // A tree with no nonempty branch is not written.
    if (kept.empty())
      continue;
    written.branches = kept;
    // Format 1 writes the simple format.
    ASSERT_TRUE(Tree(written).save(file.c_str(), 1));

    TreeStructure expected;
    for (const BasicBranch& b : written.branches) {
      std::vector<NodeIn3D> nodes = nodesOf(written, b);
      for (NodeIn3D& n : nodes) {
        char text[32];
        // Each value goes through %g text and back, which rounds it to the six significant digits
        // the file stores.
        for (double* v : {&n.x, &n.y, &n.z}) {
          std::snprintf(text, sizeof text, "%g", *v);
          *v = std::strtod(text, nullptr);
        }
        // The radius is printed as a double and read back with strtof, so it lands on a float
        // again.
        std::snprintf(text, sizeof text, "%g", static_cast<double>(n.radius));
        n.radius = std::strtof(text, nullptr);
      }
      addBranchAndRepair(expected, nodes, 1e-6);
    }
    plain::correctConnectivity(expected, 1e-6);

    Tree loaded;
    ASSERT_TRUE(loaded.load(file.c_str())) << "round " << round;
    ASSERT_EQ(difference(loaded, expected), "") << "round " << round;
  }
  std::remove(file.c_str());
}

TEST(TreeEquivalence, RebuildsMatchLiteralStepsOnRandomTrees) {
  for (unsigned seed = 11; seed <= 13; ++seed) {
    RandomTrees random(seed);
    for (int round = 0; round < 4000; ++round) {
      const TreeStructure start = random.tree(40, 14);
      {
        // Each form starts from its own copy of the same random tree.
        Tree fast(start);
        TreeStructure slow = start;
        ASSERT_EQ(fast.rebuildTreeLongBranches(), plain::rebuildTreeLongBranches(slow));
        ASSERT_EQ(difference(fast, slow), "") << "long, seed " << seed << " round " << round;
      }
      {
        Tree fast(start);
        TreeStructure slow = start;
        ASSERT_EQ(fast.rebuildTreeShortBranches(), plain::rebuildTreeShortBranches(slow));
        ASSERT_EQ(difference(fast, slow), "") << "short, seed " << seed << " round " << round;
      }
    }
  }
}

TEST(TreeEquivalence, RebuildsMatchOnLargerTrees) {
  RandomTrees random(21);
  for (int round = 0; round < 30; ++round) {
    // Up to 800 nodes and 300 branches.
    const TreeStructure start = random.tree(800, 300);
    Tree fastLong(start);
    TreeStructure slowLong = start;
    ASSERT_EQ(fastLong.rebuildTreeLongBranches(), plain::rebuildTreeLongBranches(slowLong));
    ASSERT_EQ(difference(fastLong, slowLong), "") << "long, round " << round;
    Tree fastShort(start);
    TreeStructure slowShort = start;
    ASSERT_EQ(fastShort.rebuildTreeShortBranches(), plain::rebuildTreeShortBranches(slowShort));
    ASSERT_EQ(difference(fastShort, slowShort), "") << "short, round " << round;
  }
}

} // namespace
