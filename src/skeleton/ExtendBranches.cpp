#include "framework/ObTool.h"
#include "framework/ToolFailure.h"
#include "skeleton/TreeExtend.h"

#include "itkCastImageFilter.h"

#include <cmath>
#include <cstdint>

OB_TOOL(ExtendBranches)

namespace {

// More nodes per tip than any vessel needs. A walk around a ring-shaped vessel never
// meets its own new nodes, so only this bound ends it; it also keeps the truncation of
// the value to an integer defined.
constexpr float kMostNodes = 100000.0f;

} // namespace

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
  const double minCriterion = getFloatParameter("MinCriterion");
  const float sigma = getFloatParameter("Sigma");
  const bool normalize = getStringParameter("Normalize") == "Yes";
  const double alpha1 = getFloatParameter("Alpha1");
  const double alpha2 = getFloatParameter("Alpha2");
  const float maxNodes = getFloatParameter("MaxNodes");
  // Refused before the Hessian runs: ITK's recursive Gaussian rejects only 0 and below.
  if (!(sigma > 0.0f) || std::isinf(sigma))
    throw ToolFailure("Aborting: Sigma must be a finite number greater than 0");
  if (!(maxNodes <= kMostNodes))
    throw ToolFailure("Aborting: MaxNodes must be a number no greater than 100000");

  using CastFilter = itk::CastImageFilter<StoredImage, TreeExtend::DoubleImage>;
  auto cast = CastFilter::New();
  cast->SetInput(source.itkImage);
  cast->Update();
  // Every count of 0 or less adds nothing.
  const int nodes = maxNodes < 0.0f ? 0 : static_cast<int>(maxNodes);
  TreeExtend extension(tree, cast->GetOutput(), minCriterion, nodes, sigma, normalize, alpha1,
                       alpha2);
  appendTree(extension.getResult(), "extendedTree", kTreeColourRed);
  return true;
}
