#include "framework/ObTool.h"
#include "framework/ToolFailure.h"
#include "skeleton/TreeExtend.h"

#include "itkCastImageFilter.h"

#include <cmath>

namespace {

// More nodes per tip than any vessel needs. A walk around a ring-shaped vessel never
// meets its own new nodes, so only this bound ends it; it also keeps the truncation of
// the value to an integer defined.
constexpr float kMostNodes = 100000.0f;

// Refused before the Hessian runs: ITK's recursive Gaussian rejects only a sigma of 0
// and below.
void checkSettings(float sigma, float maxNodes) {
  if (!(sigma > 0.0f) || std::isinf(sigma))
    throw ToolFailure("Aborting: Sigma must be a finite number greater than 0");
  if (!(maxNodes <= kMostNodes))
    throw ToolFailure("Aborting: MaxNodes must be a number no greater than 100000");
}

// The tree with its tips grown along the tubes of the 8-bit image, taken as doubles.
Tree extendedTree(const Tree* tree, StoredImage::Pointer image, double minCriterion, int maxNodes,
                  double sigma, bool normalize, double alpha1, double alpha2) {
  auto cast = itk::CastImageFilter<StoredImage, TreeExtend::DoubleImage>::New();
  cast->SetInput(image);
  cast->Update();
  TreeExtend extension(tree, cast->GetOutput(), minCriterion, maxNodes, sigma, normalize, alpha1,
                       alpha2);
  return extension.getResult();
}

} // namespace

OB_TOOL(ExtendBranches)

void ExtendBranches::initialize() {
  createMethod("Extends existing branches of selected tree");
  createParameter("MinCriterion", "f;0.5;0.0", "Minimum value to extend branch");
  createParameter("Sigma", "f;0.5;0.0", "Vesselness scale");
  createParameter("Normalize", "t;Yes;Yes;No", "");
  createParameter("Alpha1", "f;0.5;0.0", "Sato's vesselness computation parameter");
  createParameter("Alpha2", "f;2.0;0.0", "Sato's vesselness computation parameter");
  createParameter("MaxNodes", "i;100;1", "Maximum number of nodes added to a branch");
}

bool ExtendBranches::runMethod() {
  const Tree* tree = getCurrentTree();
  if (tree == nullptr)
    return false;
  const ImageWithInfo& source = requireCurrentImage();
  const double minCriterion = getFiniteFloatParameter("MinCriterion");
  const float sigma = getFloatParameter("Sigma");
  const bool normalize = getStringParameter("Normalize") == "Yes";
  const double alpha1 = getFiniteFloatParameter("Alpha1");
  const double alpha2 = getFiniteFloatParameter("Alpha2");
  const float maxNodes = getFloatParameter("MaxNodes");
  checkSettings(sigma, maxNodes);

  // Every count of 0 or less adds nothing.
  const int nodes = maxNodes < 0.0f ? 0 : static_cast<int>(maxNodes);
  appendTree(
      extendedTree(tree, source.itkImage, minCriterion, nodes, sigma, normalize, alpha1, alpha2),
      "extendedTree", kTreeColourRed);
  return true;
}
