#pragma once

#include "tree/Tree.h"

#include "itkFixedArray.h"
#include "itkImage.h"
#include "itkIndex.h"
#include "itkProcessObject.h"
#include "itkSymmetricSecondRankTensor.h"

#include <array>
#include <cstdint>
#include <vector>

class VoxelNodeIndex;

// Grows the free ends of a vessel tree along the tubes of a grey-level image. The
// Hessian of the image at one scale is computed once; from every tip of the tree a
// walk then steps voxel by voxel to the neighbour that best continues its direction
// along a tube (a Sato-type line measure times the alignment of the step with the
// vessel axis and with the walk's direction). A walk ends when no neighbour is good
// enough, at the image border, after maxNodes steps, or on reaching a tree node. The
// walks become new branches of a copy of the tree, joined to it by connectivity repair.
class TreeExtend {
public:
  using DoubleImage = itk::Image<double, 3>;
  using Tensor = itk::SymmetricSecondRankTensor<double, 3>;
  using TensorImage = itk::Image<Tensor, 3>;

  // The 27 neighbour offsets in the order the walk tries them: dx over 0, -1, +1
  // outermost, then dy, then dz innermost, each over 0, -1, +1.
  static const std::int32_t dxa[27][3];

  // Stores the arguments; computes nothing. `tree` is read, never changed, and must
  // outlive the object.
  TreeExtend(const Tree* tree, DoubleImage::Pointer image, double minCriterion, int maxNodes,
             double sigma, bool normalize, double alpha1, double alpha2);

  // computeTensorImage(), then traverseTree().
  Tree getResult();
  // The Hessian by recursive Gaussian derivatives at `sigma`; an error of ITK's filter
  // (sigma 0, fewer than 4 voxels along an axis) escapes as itk::ExceptionObject.
  void computeTensorImage();
  // A copy of the tree with every tip of its branches extended (needs the tensor image).
  Tree traverseTree();
  // One walk from `tip`, coming from `previous`, in voxel units: a copy of the tip, then
  // the nodes found. With `tree` (voxel units too) the walk ends at the first node that
  // comes within squared distance 0.2 of one of its nodes, that node included.
  std::vector<NodeIn3D> extendTip(const NodeIn3D& tip, const NodeIn3D& previous,
                                  const Tree* tree) const;
  // The goal of stepping to `candidate` by `step` after moving by `previousDirection`.
  double computeGoalFunction(const itk::Index<3>& candidate, const double* previousDirection,
                             const double* step) const;
  // The walk's step along a direction of the given length: each component truncated
  // from 1.8 times its share, so -1, 0 or 1, non-zero from a share of 1/1.8 on.
  static std::array<std::int32_t, 3> stepAlong(const double* direction, double length);
  // The line measure of ascending eigenvalues, before its arctangent.
  double vesselness(const itk::FixedArray<double, 3>& eigenvalues) const;

private:
  std::vector<NodeIn3D> walk(NodeIn3D tip, NodeIn3D previous, const Tree* tree,
                             const VoxelNodeIndex* treeNodes) const;

  DoubleImage::Pointer inputImage;
  TensorImage::Pointer tensorImage;
  double imageSpacing[3];
  // The filter that made tensorImage, kept with it.
  itk::ProcessObject::Pointer hessianFilter;
  const Tree* sourceTree;
  double sigma;
  double minCriterion;
  double alpha1;
  double alpha2;
  bool normalizeAcrossScale;
  std::int32_t maxNodes;
};
