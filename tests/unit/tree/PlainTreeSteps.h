#pragma once

#include "tree/TreeStructure.h"

// Literal forms of the repair and the two rebuilds: the pairwise merge that rewrites
// every branch per merged node, the searches in list order, the rescans from the
// start. Slow; kept only to compare the fast forms with.
namespace plain {

bool correctConnectivity(TreeStructure& tree, double tolerance);
bool rebuildTreeLongBranches(TreeStructure& tree);
bool rebuildTreeShortBranches(TreeStructure& tree);

} // namespace plain
