#pragma once

#include "tree/Tree.h"
#include "tree/TreeStructure.h"

#include "itkImage.h"
#include "itkIndex.h"

#include <cstdint>

// One entry of the tracing stack: a node of the tree being built and the position in
// neighborhoodScanSequence at which the scan of its neighbours resumes (1 for a new
// node, 27 once every neighbour was tried).
struct StackElement {
  std::uint32_t nodeId;
  std::uint32_t nextScan;
};

// The order in which the neighbours of a traced voxel are tried: entry 0 is the voxel
// itself and is never used, then the six face, the twelve edge and the eight corner
// neighbours. The first branch thus prefers straight moves, +z first.
inline constexpr std::int32_t neighborhoodScanSequence[27][3] = {
    {0, 0, 0},   {0, 0, 1},   {0, 0, -1}, {0, 1, 0},   {0, -1, 0},  {1, 0, 0},   {-1, 0, 0},
    {0, 1, 1},   {0, 1, -1},  {0, -1, 1}, {0, -1, -1}, {1, 1, 0},   {1, -1, 0},  {-1, 1, 0},
    {-1, -1, 0}, {1, 0, 1},   {1, 0, -1}, {-1, 0, 1},  {-1, 0, -1}, {1, 1, 1},   {1, 1, -1},
    {1, -1, 1},  {1, -1, -1}, {-1, 1, 1}, {-1, 1, -1}, {-1, -1, 1}, {-1, -1, -1}};

// Traces a skeleton image (every non-zero voxel is a skeleton voxel) into a tree: one
// node per voxel, branches from a depth-first walk over 26-connected voxels. The walk
// keeps its own stack, so the length of a path costs memory, not call depth. The image
// is consumed: every traced voxel is set to 0. Positions outside the image count as
// background; nothing outside it is read or written.
template <typename TPixel> class BuildTree {
public:
  using ImageType = itk::Image<TPixel, 3u>;

  // Every component, each from its first voxel in scan order; with a fiducial point only
  // the component of the voxel nearest to it (the first in scan order among equally near
  // ones). Nodes lie at index times spacing; origin and direction are not used.
  static Tree skeletonToTree(typename ImageType::Pointer image, itk::Index<3u>* fiducial);

  // Traces the component that contains the seed and appends its nodes, at their voxel
  // indices, and its branches to `out`, numbering on from the nodes already there. A seed
  // outside the image adds nothing.
  static void skeletonToTreeIntSpace(typename ImageType::Pointer image, TreeStructure* out,
                                     itk::Index<3u> seed);

  BuildTree() = delete;
};

extern template class BuildTree<unsigned char>;
