#include "framework/ObTool.h"
#include "measure/RadiiEstimation.h"
#include "measure/RadiusSettings.h"
#include "tree/Tree.h"

#include <cstdint>

OB_TOOL(RadiiFromBinaryCrossSection)

void RadiiFromBinaryCrossSection::initialize() {
  createMethod("Estimates radii at every point of existing tree by matching erfc function");
  createParameter("DirectionSigma", "f;1.0;0.3;10.0",
                  "Sigma of a filter to estimate direction of the centerline");
  createParameter("Directions", "i;16;4;360",
                  "Number of directions around the centerline for radius sampling");
  createParameter("EigenWeight", "f;0.5;-0.5;1.0",
                  "Zero to use first eigenvalue and 0.5 to use two");
}

bool RadiiFromBinaryCrossSection::runMethod() {
  const Tree* tree = getCurrentTree();
  const ImageWithInfo& source = requireCurrentImage();
  const double sigma = getFloatParameter("DirectionSigma");
  const int32_t directions = getIntParameter("Directions");
  const double eigenWeight = getFloatParameter("EigenWeight");
  checkDirectionSigma(sigma);
  checkDirections(directions);
  appendResultTree(RadiiEstimation::RadiiFromBinaryCrossSection(tree, source.itkImage, sigma,
                                                                static_cast<uint32_t>(directions),
                                                                eigenWeight),
                   kTreeColourRed);
  return true;
}
