// Tree::load on any bytes, in either format: it must not crash, and a tree it
// loads must survive a save and load again.

#include "FuzzInputFile.h"

#include "tree/Tree.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = writeFuzzInput("tree.txt", data, size);
  Tree tree;
  if (!tree.load(file.c_str()))
    return 0;
  const std::string again = file + ".saved";
  Tree reloaded;
  if (!tree.save(again.c_str(), 0) || !reloaded.load(again.c_str()))
    std::abort();
  return 0;
}
