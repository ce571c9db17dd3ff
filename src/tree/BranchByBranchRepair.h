#pragma once

#include "tree/NodeIn3D.h"
#include "tree/SurvivorGrid.h"
#include "tree/TreeStructure.h"

#include <cstdint>
#include <utility>
#include <vector>

// A tree built as the simple-format reader builds it: branch by branch, each branch
// with its own copies of its nodes, and the whole tree repaired after every one, as
// Tree::addBranch(nodes, true) does. The tree after each branch is exactly that one,
// but the work grows with the branch added instead of with the tree.
//
// After a repair, the next repair changes the old part of the tree only where a count
// changes or where the new branch arrives:
// - old nodes are never merged with one another (no two survivors are close), and the
//   new nodes merge into the lowest-numbered survivor close to them;
// - counts go up where new nodes merge, and down where the last repair left them too
//   high: by 2 for each entry its collapse removed (the repair counts before it
//   collapses), by 1 where it joined a branch of one entry (the shared node stays an
//   end);
// - a join pass over joined branches with the same counts joins nothing more, so only
//   the new branch and the branches with an end where "count is 2" now answers
//   otherwise, or where the new branch ends at a node of count 2, can join; they are
//   visited in list order exactly as the whole join pass would visit them;
// - collapsing touches only the new branch and branches whose joins brought repeated
//   entries together.
class BranchByBranchRepair {
public:
  explicit BranchByBranchRepair(double tolerance);

  BranchByBranchRepair(const BranchByBranchRepair&) = delete;
  BranchByBranchRepair& operator=(const BranchByBranchRepair&) = delete;

  // Adds a branch of new nodes and repairs. An empty list (which the reader never
  // gives) is ignored.
  void addBranch(const std::vector<NodeIn3D>& branchNodes);

  // The tree as repaired after the last branch.
  TreeStructure tree() const;
  // The same, moved out; nothing can be added after it.
  TreeStructure take() &&;

private:
  using Index = std::uint32_t;

  // The entries are the reverse of `front` followed by `back`: reversing is a swap, and
  // entries go on at either end.
  struct Branch {
    std::vector<Index> front;
    std::vector<Index> back;
    // Pairs of equal neighbouring entries.
    std::uint32_t repeats = 0;
    bool alive = true;
  };
  struct EndLink {
    Index branch;
    Index next;
  };

  static std::size_t length(const Branch& b) { return b.front.size() + b.back.size(); }
  static Index first(const Branch& b) { return b.front.empty() ? b.back.front() : b.front.back(); }
  static Index last(const Branch& b) { return b.back.empty() ? b.front.front() : b.back.back(); }
  static Index entry(const Branch& b, std::size_t position);
  static std::vector<Index> entries(const Branch& b);
  static bool collapseLeavesAlone(const Branch& b);

  Index mergeOrAppend(const NodeIn3D& node, const SurvivorGrid::Place& place);
  void collapse(Branch& b, std::vector<Index>& e);
  void touch(Index node);
  void noteEnd(Index node, Index branch);
  void addBranchesEndingAt(Index node);
  Index partner(Index node, Index c) const;
  void absorb(Index c, Index l, Index at);
  void joinFrom(Index c);

  std::vector<NodeIn3D> nodes;
  SurvivorGrid grid;
  std::vector<Branch> branches;  // in list order, joined-away ones dead
  std::vector<Index> endHead;    // per node: its newest link
  std::vector<EndLink> endLinks; // the branches that had an end at a node, newest first
  // Counts the last collapse left too high, to take back at the next repair.
  std::vector<std::pair<Index, std::uint32_t>> overcounts;
  std::vector<Index> uncollapsed; // branches whose joins brought repeats together

  // Working memory of one repair.
  std::vector<unsigned char> touched; // per node
  std::vector<std::pair<Index, bool>> countWasTwo;
  std::vector<Index> candidates;
  std::vector<SurvivorGrid::Place> places;
  std::vector<Index> added;
};
