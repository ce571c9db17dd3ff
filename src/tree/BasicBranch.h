#pragma once

#include <cstdint>
#include <vector>

// One branch: indices into the tree's node list, in order along the branch.
struct BasicBranch {
  std::vector<std::uint32_t> nodeIndices;
};
