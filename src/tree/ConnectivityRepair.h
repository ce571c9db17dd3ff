#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A step shared by the whole-tree connectivity repair and the branch-by-branch one.

// Removes every entry equal to the one before it, unless it is the branch's last entry,
// and tells `removed` the node of each entry removed (every one an inner entry, which
// had counted 2).
template <typename Removed>
void collapseRepeats(std::vector<std::uint32_t>& entries, Removed removed) {
  if (entries.size() < 2)
    return;
  std::size_t kept = 1;
  for (std::size_t k = 1; k < entries.size(); ++k) {
    if (entries[k] != entries[kept - 1] || k + 1 == entries.size())
      entries[kept++] = entries[k];
    else
      removed(entries[k]);
  }
  entries.resize(kept);
}
