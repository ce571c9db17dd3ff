/*
 * Registers the binary omnidirectional radius tool with the icosahedron divider and eigen weight
 * parameters; a run checks the divider and appends in red the tree that
 * RadiiEstimation::RadiiFromBinaryOmnidirectional computes on the current image.
 */
#include "framework/ObTool.h"
#include "measure/RadiiEstimation.h"
#include "measure/RadiusSettings.h"
#include "tree/Tree.h"

#include <cstdint>

OB_TOOL(RadiiFromBinaryOmnidirectional)

void RadiiFromBinaryOmnidirectional::initialize() {
  createMethod(kRadiusToolDescription);
  for (const RadiusParameter& p : {kIcosahedronDivider, kEigenWeight})
    createParameter(p.name, p.spec, p.help);
}

bool RadiiFromBinaryOmnidirectional::runMethod() {
  const Tree* tree = getCurrentTree();
  const ImageWithInfo& source = requireCurrentImage();
  const int32_t divider = getIntParameter(kIcosahedronDivider.name);
  const double eigenWeight = getFiniteFloatParameter(kEigenWeight.name);
  // The divider is checked before its cast to uint32_t and before any ray is cast.
  checkIcosahedronDivider(divider);
  appendResultTree(RadiiEstimation::RadiiFromBinaryOmnidirectional(
                       tree, source.itkImage, static_cast<uint32_t>(divider), eigenWeight),
                   kTreeColourRed);
  return true;
}
