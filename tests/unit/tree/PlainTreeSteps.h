#pragma once

#include "tree/TreeStructure.h"

// Literal forms of the repair and the two rebuilds, step by step as the tree model's
// rules are written (pairwise merge, list-order searches, rescans from the start).
// Slow, and kept only to compare the fast forms with.
namespace plain {

bool correctConnectivity(TreeStructure& tree, double tolerance);
bool rebuildTreeLongBranches(TreeStructure& tree);
bool rebuildTreeShortBranches(TreeStructure& tree);

} // namespace plain
