#include "framework/ObTool.h"
#include "skeleton/TreeEditingWarnings.h"

#include <string>
#include <vector>

OB_TOOL(DisjoinBranches)

void DisjoinBranches::initialize() {
  createMethod("Disjoin branches of selected tree");
}

bool DisjoinBranches::runMethod() {
  const Tree* tree = getCurrentTree();
  if (tree == nullptr)
    return false;
  std::vector<Tree> trees;
  std::vector<std::string> names;
  std::vector<unsigned> ids;
  for (unsigned int i = 0; i < tree->count(); ++i) {
    const std::vector<NodeIn3D> nodes = tree->branch(i);
    if (nodes.empty())
      continue;
    // The repair recounts the copies' connections: both ends of the branch become tips.
    Tree single;
    single.addBranch(nodes, true);
    trees.push_back(std::move(single));
    names.push_back("branch" + std::to_string(i));
    ids.push_back(kTreeColourMint);
  }
  if (trees.empty())
    warnNoTreeWritten();
  appendTrees(std::move(trees), std::move(names), std::move(ids));
  return true;
}
