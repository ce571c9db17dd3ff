#include "framework/ObTool.h"
#include "framework/Tq2Itk.h"
#include "measure/RadiiEstimation.h"
#include "measure/RadiusSettings.h"
#include "tree/Tree.h"

#include <cstdint>

OB_TOOL(RadiiFromCrossSectionErfcMatching)

void RadiiFromCrossSectionErfcMatching::initialize() {
  createMethod("Estimates radii at every point of existing tree by matching erfc function");
  createParameter("DirectionSigma", "f;1.0;0.3;10.0",
                  "Sigma of a filter to estimate direction of the centerline");
  createParameter("Directions", "i;16;4;360",
                  "Number of directions around the centerline for radius sampling");
  createParameter("ProfileSamples", "i;20;5;1000",
                  "Number of samples to be matched by Erfc function");
  createParameter("ProfileDistance", "f;10.0;1.0;100.0",
                  "Profile distance should be higher then maximum expected radius");
  createParameter("EigenWeight", "f;0.5;-0.5;1.0",
                  "Zero to use first eigenvalue and 0.5 to use two");
}

bool RadiiFromCrossSectionErfcMatching::runMethod() {
  const Tree* tree = getCurrentTree();
  const ImageWithInfo& source = requireCurrentImage();
  const double sigma = getFloatParameter("DirectionSigma");
  const int32_t directions = getIntParameter("Directions");
  const int32_t samples = getIntParameter("ProfileSamples");
  const double distance = getFloatParameter("ProfileDistance");
  const double eigenWeight = getFloatParameter("EigenWeight");
  checkDirectionSigma(sigma);
  checkDirections(directions);
  checkProfileSamples(samples);
  checkProfileDistance(distance);
  appendResultTree(RadiiEstimation::RadiiFromCrossSectionErfcMatching(
                       tree, Tq2Itk<float>::getItk(source.itkImage), sigma,
                       static_cast<uint32_t>(directions), static_cast<uint32_t>(samples), distance,
                       eigenWeight),
                   kTreeColourRed);
  return true;
}
