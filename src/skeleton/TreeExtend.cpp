#include "skeleton/TreeExtend.h"

#include "skeleton/VoxelNodeIndex.h"

#include "itkHessianRecursiveGaussianImageFilter.h"

#include <algorithm>
#include <cmath>

namespace {

using HessianFilter =
    itk::HessianRecursiveGaussianImageFilter<TreeExtend::DoubleImage, TreeExtend::TensorImage>;

// Below this a direction, a step or an axis counts as no direction at all.
constexpr double kShortest = 0.0001;

double dot(const double* a, const double* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double norm(const double* a) {
  return std::sqrt(dot(a, a));
}

// lround of a tip coordinate; false where it has no 64-bit value (beyond about 9e15
// voxels or not a number), which lies outside every image.
bool roundedCoordinate(double value, std::int64_t* rounded) {
  if (!(std::abs(value) < 9.0e15))
    return false;
  *rounded = std::lround(value);
  return true;
}

} // namespace

const std::int32_t TreeExtend::dxa[27][3] = {
    {0, 0, 0},   {0, 0, -1},  {0, 0, 1},   {0, -1, 0},  {0, -1, -1}, {0, -1, 1},  {0, 1, 0},
    {0, 1, -1},  {0, 1, 1},   {-1, 0, 0},  {-1, 0, -1}, {-1, 0, 1},  {-1, -1, 0}, {-1, -1, -1},
    {-1, -1, 1}, {-1, 1, 0},  {-1, 1, -1}, {-1, 1, 1},  {1, 0, 0},   {1, 0, -1},  {1, 0, 1},
    {1, -1, 0},  {1, -1, -1}, {1, -1, 1},  {1, 1, 0},   {1, 1, -1},  {1, 1, 1}};

TreeExtend::TreeExtend(const Tree* tree, DoubleImage::Pointer image, double minCriterion,
                       int maxNodes, double sigma, bool normalize, double alpha1, double alpha2)
    : inputImage(image), imageSpacing{image->GetSpacing()[0], image->GetSpacing()[1],
                                      image->GetSpacing()[2]},
      sourceTree(tree), sigma(sigma), minCriterion(minCriterion), alpha1(alpha1), alpha2(alpha2),
      normalizeAcrossScale(normalize), maxNodes(maxNodes) {}

Tree TreeExtend::getResult() {
  computeTensorImage();
  return traverseTree();
}

void TreeExtend::computeTensorImage() {
  auto filter = HessianFilter::New();
  filter->SetInput(inputImage);
  filter->SetSigma(sigma);
  filter->SetNormalizeAcrossScale(normalizeAcrossScale);
  filter->Update();
  hessianFilter = filter;
  tensorImage = filter->GetOutput();
}

Tree TreeExtend::traverseTree() {
  Tree result = *sourceTree;
  const auto toVoxels = [this](NodeIn3D node) {
    node.x /= imageSpacing[0];
    node.y /= imageSpacing[1];
    node.z /= imageSpacing[2];
    return node;
  };
  for (NodeIn3D& node : result.nodes)
    node = toVoxels(node);

  const itk::Size<3> size = tensorImage->GetLargestPossibleRegion().GetSize();
  VoxelNodeIndex resultNodes({static_cast<std::int64_t>(size[0]),
                              static_cast<std::int64_t>(size[1]),
                              static_cast<std::int64_t>(size[2])});
  resultNodes.add(result, 0);
  const auto extendFrom = [&](const NodeIn3D& tip, const NodeIn3D& previous) {
    if (tip.connections != 1)
      return;
    std::vector<NodeIn3D> extension =
        walk(toVoxels(tip), toVoxels(previous), &result, &resultNodes);
    if (extension.size() < 2)
      return;
    const std::uint32_t first = result.nodeCount();
    result.addBranch(extension, false);
    resultNodes.add(result, first);
  };

  // Branches of the source tree only, with its own counts and positions: extensions are
  // never extended themselves.
  const unsigned int branchCount = sourceTree->count();
  for (unsigned int i = 0; i < branchCount; ++i) {
    const std::vector<NodeIn3D> nodes = sourceTree->branch(i);
    if (nodes.size() < 2)
      continue;
    extendFrom(nodes[nodes.size() - 1], nodes[nodes.size() - 2]);
    extendFrom(nodes[0], nodes[1]);
  }

  // Merges each tip with the copy at the head of its extension, and the end of an
  // extension that reached a node with that node.
  result.correctConnectivity(Tree::connectivityTolerance);
  for (NodeIn3D& node : result.nodes) {
    node.x *= imageSpacing[0];
    node.y *= imageSpacing[1];
    node.z *= imageSpacing[2];
  }
  return result;
}

std::vector<NodeIn3D> TreeExtend::extendTip(const NodeIn3D& tip, const NodeIn3D& previous,
                                            const Tree* tree) const {
  if (tree == nullptr)
    return walk(tip, previous, nullptr, nullptr);
  const itk::Size<3> size = tensorImage->GetLargestPossibleRegion().GetSize();
  VoxelNodeIndex treeNodes({static_cast<std::int64_t>(size[0]), static_cast<std::int64_t>(size[1]),
                            static_cast<std::int64_t>(size[2])});
  treeNodes.add(*tree, 0);
  return walk(tip, previous, tree, &treeNodes);
}

std::vector<NodeIn3D> TreeExtend::walk(NodeIn3D tip, NodeIn3D previous, const Tree* tree,
                                       const VoxelNodeIndex* treeNodes) const {
  std::vector<NodeIn3D> out{tip};
  const itk::Size<3> size = tensorImage->GetLargestPossibleRegion().GetSize();
  for (std::int32_t added = 0; added < maxNodes; ++added) {
    const double dir[3] = {tip.x - previous.x, tip.y - previous.y, tip.z - previous.z};
    const double len = norm(dir);
    // No direction when the two coincide; a length that is not a finite number belongs
    // to a tip at no place in the image.
    if (!(len > 0.0) || std::isinf(len))
      break;
    const double position[3] = {tip.x, tip.y, tip.z};
    const std::array<std::int32_t, 3> step = stepAlong(dir, len);
    std::int64_t base[3];
    for (int axis = 0; axis < 3; ++axis) {
      std::int64_t rounded = 0;
      if (!roundedCoordinate(position[axis], &rounded))
        return out;
      base[axis] = rounded + step[axis];
    }
    // Every candidate lies within one voxel of base; the walk ends at the border when
    // any of them would lie outside.
    for (int axis = 0; axis < 3; ++axis)
      if (base[axis] - 1 < 0 || base[axis] + 1 >= static_cast<std::int64_t>(size[axis]))
        return out;

    double best = 0.0;
    int bestIndex = -1;
    itk::Index<3> bestCandidate{};
    for (int j = 0; j < 27; ++j) {
      // That candidate is the tip's own voxel.
      if (dxa[j][0] == step[0] && dxa[j][1] == step[1] && dxa[j][2] == step[2])
        continue;
      const itk::Index<3> candidate = {
          {base[0] - dxa[j][0], base[1] - dxa[j][1], base[2] - dxa[j][2]}};
      const double offset[3] = {static_cast<double>(candidate[0]) - tip.x,
                                static_cast<double>(candidate[1]) - tip.y,
                                static_cast<double>(candidate[2]) - tip.z};
      const double goal = computeGoalFunction(candidate, dir, offset);
      if (goal > best) {
        best = goal;
        bestIndex = j;
        bestCandidate = candidate;
      }
    }
    if (bestIndex < 0 || best < minCriterion)
      break;

    NodeIn3D found;
    found.x = static_cast<double>(bestCandidate[0]);
    found.y = static_cast<double>(bestCandidate[1]);
    found.z = static_cast<double>(bestCandidate[2]);
    out.push_back(found);
    if (tree != nullptr &&
        treeNodes->firstNodeNear(*tree, {bestCandidate[0], bestCandidate[1], bestCandidate[2]}) !=
            VoxelNodeIndex::kNone)
      return out; // the extension has reached the tree
    previous = tip;
    tip = found;
  }
  return out;
}

std::array<std::int32_t, 3> TreeExtend::stepAlong(const double* direction, double length) {
  std::array<std::int32_t, 3> step;
  for (int axis = 0; axis < 3; ++axis)
    step[axis] = static_cast<std::int32_t>(std::trunc(1.8 * direction[axis] / length));
  return step;
}

double TreeExtend::computeGoalFunction(const itk::Index<3>& candidate,
                                       const double* previousDirection, const double* step) const {
  Tensor::EigenValuesArrayType eigenvalues;
  Tensor::EigenVectorsMatrixType eigenvectors;
  tensorImage->GetPixel(candidate).ComputeEigenAnalysis(eigenvalues, eigenvectors);
  // The vessel axis: the eigenvector of the largest eigenvalue.
  const double axis[3] = {eigenvectors[2][0], eigenvectors[2][1], eigenvectors[2][2]};
  const double p = norm(previousDirection);
  const double s = norm(step);
  const double a = norm(axis);
  if (p < kShortest || s < kShortest || a < kShortest)
    return 0.0;
  const double line = std::atan(vesselness(eigenvalues));
  // The second factor is a signed cosine: a candidate behind the tip never wins.
  return std::abs(dot(axis, step)) / (a * s) * dot(step, previousDirection) / (p * s) * line;
}

double TreeExtend::vesselness(const itk::FixedArray<double, 3>& eigenvalues) const {
  const double c = -std::max(eigenvalues[0], eigenvalues[1]);
  if (c <= 0.0)
    return 0.0;
  const double alpha = eigenvalues[2] <= 0.0 ? alpha1 : alpha2;
  const double ratio = eigenvalues[2] / (c * alpha);
  return c * std::exp(-0.5 * ratio * ratio);
}
