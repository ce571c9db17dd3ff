#include "framework/ObTool.h"
#include "framework/ToolFailure.h"

#include <vector>

namespace {

// The branches of all the trees in one tree. Every branch comes with its own copies of
// its end nodes: the repair merges the copies and joins branches that meet where nothing
// else ends.
Tree joinedTree(const std::vector<const Tree*>& trees) {
  Tree joined;
  for (const Tree* tree : trees)
    for (unsigned int j = 0; j < tree->count(); ++j)
      joined.addBranch(tree->branch(j), false);
  joined.correctConnectivity(Tree::connectivityTolerance);
  return joined;
}

} // namespace

OB_TOOL(JoinChecked)

void JoinChecked::initialize() {
  createMethod("Connects checked trees and branches");
}

bool JoinChecked::runMethod() {
  std::vector<const Tree*> checkedTrees;
  for (unsigned i = 0;; ++i) {
    bool checked = false;
    const Tree* tree = getTree(i, nullptr, &checked);
    if (tree == nullptr)
      break;
    if (checked && tree->count() > 0)
      checkedTrees.push_back(tree);
  }
  if (checkedTrees.empty())
    throw ToolFailure("Aborting: " + getObjectsName() + " needs a checked tree with branches (-t)");
  appendResultTree(joinedTree(checkedTrees), kTreeColourRed);
  return true;
}
