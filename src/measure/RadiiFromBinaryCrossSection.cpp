/*
 * Registers the binary cross-section radius tool with the shared direction sigma, fan size and
 * eigen weight parameters; a run reads them, checks them, and appends in red the tree that
 * RadiiEstimation::RadiiFromBinaryCrossSection returns for the current tree and image.
 */
#include "framework/ObTool.h"
#include "measure/RadiiEstimation.h"
#include "measure/RadiusSettings.h"
#include "tree/Tree.h"

#include <cstdint>

OB_TOOL(RadiiFromBinaryCrossSection)

void RadiiFromBinaryCrossSection::initialize() {
  createMethod(kRadiusToolDescription);
  for (const RadiusParameter& p : {kDirectionSigma, kDirections, kEigenWeight})
    createParameter(p.name, p.spec, p.help);
}

bool RadiiFromBinaryCrossSection::runMethod() {
  const Tree* tree = getCurrentTree();
  const ImageWithInfo& source = requireCurrentImage();
  const double sigma = getFloatParameter(kDirectionSigma.name);
  const int32_t directions = getIntParameter(kDirections.name);
  const double eigenWeight = getFiniteFloatParameter(kEigenWeight.name);
  // Both checks run before the estimation and before directions is cast to uint32_t for it.
  checkDirectionSigma(sigma);
  checkDirections(directions);
  appendResultTree(RadiiEstimation::RadiiFromBinaryCrossSection(tree, source.itkImage, sigma,
                                                                static_cast<uint32_t>(directions),
                                                                eigenWeight),
                   kTreeColourRed);
  return true;
}
