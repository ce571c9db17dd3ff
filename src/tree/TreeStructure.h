#pragma once

#include "tree/BasicBranch.h"
#include "tree/NodeIn3D.h"

#include <vector>

// The plain content of a vessel tree. A node's index is its position in `nodes`;
// branches share nodes by index.
struct TreeStructure {
  std::vector<NodeIn3D> nodes;
  std::vector<BasicBranch> branches;
};
