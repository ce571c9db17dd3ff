#include "framework/ObTool.h"

OB_TOOL(JoinChecked)

void JoinChecked::initialize() {
  createMethod("Connects checked trees and branches");
}

bool JoinChecked::runMethod() {
  Tree joined;
  bool any = false;
  for (unsigned i = 0;; ++i) {
    bool checked = false;
    const Tree* tree = getTree(i, nullptr, &checked);
    if (tree == nullptr)
      break;
    if (!checked || tree->count() == 0)
      continue;
    for (unsigned int j = 0; j < tree->count(); ++j)
      joined.addBranch(tree->branch(j), false);
    any = true;
  }
  if (!any)
    return false;
  // Every branch came with its own copies of its end nodes: the repair merges the copies
  // and joins branches that meet where nothing else ends.
  joined.correctConnectivity(Tree::connectivityTolerance);
  appendResultTree(joined, kTreeColourRed);
  return true;
}
