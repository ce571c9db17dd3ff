#include "framework/ObTool.h"
#include "measure/RadiiEstimation.h"
#include "measure/RadiusSettings.h"
#include "tree/Tree.h"

#include <cstdint>

OB_TOOL(RadiiFromBinaryOmnidirectional)

void RadiiFromBinaryOmnidirectional::initialize() {
  createMethod("Estimates radii at every point of existing tree by matching erfc function");
  createParameter("IcosahedronDivider", "i;2;0;10",
                  "Icosahedron triangle divider to find omnidirectional vectors");
  createParameter("EigenWeight", "f;0.5;-0.5;1.0",
                  "Zero to use first eigenvalue and 0.5 to use two");
}

bool RadiiFromBinaryOmnidirectional::runMethod() {
  const Tree* tree = getCurrentTree();
  const ImageWithInfo& source = requireCurrentImage();
  const int32_t divider = getIntParameter("IcosahedronDivider");
  const double eigenWeight = getFloatParameter("EigenWeight");
  checkIcosahedronDivider(divider);
  appendResultTree(RadiiEstimation::RadiiFromBinaryOmnidirectional(
                       tree, source.itkImage, static_cast<uint32_t>(divider), eigenWeight),
                   kTreeColourRed);
  return true;
}
