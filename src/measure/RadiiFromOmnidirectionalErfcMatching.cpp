#include "framework/ObTool.h"
#include "framework/Tq2Itk.h"
#include "measure/RadiiEstimation.h"
#include "measure/RadiusSettings.h"
#include "tree/Tree.h"

#include <cstdint>

OB_TOOL(RadiiFromOmnidirectionalErfcMatching)

void RadiiFromOmnidirectionalErfcMatching::initialize() {
  createMethod("Estimates radii at every point of existing tree by matching erfc function");
  createParameter("IcosahedronDivider", "i;2;0;10",
                  "Icosahedron triangle divider to find omnidirectional vectors");
  createParameter("ProfileSamples", "i;20;5;1000",
                  "Number of samples to be matched by Erfc function");
  createParameter("ProfileDistance", "f;10.0;1.0;100.0",
                  "Profile distance should be higher then maximum expected radius");
  createParameter("EigenWeight", "f;0.5;-0.5;1.0",
                  "Zero to use first eigenvalue and 0.5 to use two");
}

bool RadiiFromOmnidirectionalErfcMatching::runMethod() {
  const Tree* tree = getCurrentTree();
  const ImageWithInfo& source = requireCurrentImage();
  const int32_t divider = getIntParameter("IcosahedronDivider");
  const int32_t samples = getIntParameter("ProfileSamples");
  const double distance = getFloatParameter("ProfileDistance");
  const double eigenWeight = getFloatParameter("EigenWeight");
  checkIcosahedronDivider(divider);
  checkProfileSamples(samples);
  checkProfileDistance(distance);
  appendResultTree(RadiiEstimation::RadiiFromOmnidirectionalErfcMatching(
                       tree, Tq2Itk<float>::getItk(source.itkImage), static_cast<uint32_t>(divider),
                       static_cast<uint32_t>(samples), distance, eigenWeight),
                   kTreeColourRed);
  return true;
}
