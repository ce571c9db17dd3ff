#pragma once

#include <cstdio>

// DisjoinBranches and ConvertBranches succeed on a tree without branches but write no
// file; a batch script is told why the file is missing.
inline void warnNoTreeWritten() {
  std::fflush(stdout);
  std::fprintf(stderr, "Warning: no tree written: the input tree has no branches\n");
}
