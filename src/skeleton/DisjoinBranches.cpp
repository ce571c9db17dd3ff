#include "framework/ObTool.h"
#include "skeleton/TreeEditingWarnings.h"

#include <string>
#include <vector>

namespace {

// One tree per branch that has nodes, with its name and display colour.
struct Disjoined {
  std::vector<Tree> trees;
  std::vector<std::string> names;
  std::vector<unsigned> ids;
};

Disjoined disjoinedBranches(const Tree& tree) {
  Disjoined result;
  for (unsigned int i = 0; i < tree.count(); ++i) {
    const std::vector<NodeIn3D> nodes = tree.branch(i);
    if (nodes.empty())
      continue;
    // The repair recounts the copies' connections: both ends of the branch become tips.
    Tree single;
    single.addBranch(nodes, true);
    result.trees.push_back(std::move(single));
    result.names.push_back("branch" + std::to_string(i));
    result.ids.push_back(kTreeColourMint);
  }
  return result;
}

} // namespace

OB_TOOL(DisjoinBranches)

void DisjoinBranches::initialize() {
  createMethod("Disjoin branches of selected tree");
}

bool DisjoinBranches::runMethod() {
  const Tree* tree = getCurrentTree();
  if (tree == nullptr)
    return false;
  Disjoined result = disjoinedBranches(*tree);
  if (result.trees.empty())
    warnNoTreeWritten();
  appendTrees(std::move(result.trees), std::move(result.names), std::move(result.ids));
  return true;
}
