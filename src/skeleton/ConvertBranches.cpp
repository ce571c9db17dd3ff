/*
 * Registers a tool that rebuilds a copy of the current tree's branches in the short or long
 * storage format chosen by the Format parameter, and appends the result as a new lime tree.
 */
#include "framework/ObTool.h"
#include "skeleton/TreeEditingWarnings.h"

#include <string>

OB_TOOL(ConvertBranches)

void ConvertBranches::initialize() {
  createMethod("Changes storage format of branches between short and long");
  createParameter("Format", "t;Short;Short;Long", "");
}

bool ConvertBranches::runMethod() {
  const Tree* tree = getCurrentTree();
  if (tree == nullptr)
    return false;
  // The rebuild runs on a copy, so the selected tree stays as it was.
  Tree converted = *tree;
  const bool toLong = getStringParameter("Format") == "Long";
  // Both rebuilds fail only on a tree without branches.
  const bool rebuilt =
      toLong ? converted.rebuildTreeLongBranches() : converted.rebuildTreeShortBranches();
  if (!rebuilt) {
    warnNoTreeWritten();
    // The run still succeeds; the warning alone reports that no tree was appended.
    return true;
  }
  appendTree(converted, toLong ? "longBranchesFormat" : "shortBranchesFormat", kTreeColourLime);
  return true;
}
