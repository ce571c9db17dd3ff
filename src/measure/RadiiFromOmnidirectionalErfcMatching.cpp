/*
 * Registers the omnidirectional erfc radius tool with the icosahedron divider, profile sample
 * count, profile distance and eigen weight parameters; a run checks divider and sample count and
 * appends in red the tree of RadiiEstimation::RadiiFromOmnidirectionalErfcMatching on the current
 * image converted to float.
 */
#include "framework/ObTool.h"
#include "framework/Tq2Itk.h"
#include "measure/RadiiEstimation.h"
#include "measure/RadiusSettings.h"
#include "tree/Tree.h"

#include <cstdint>

OB_TOOL(RadiiFromOmnidirectionalErfcMatching)

void RadiiFromOmnidirectionalErfcMatching::initialize() {
  createMethod(kRadiusToolDescription);
  for (const RadiusParameter& p :
       {kIcosahedronDivider, kProfileSamples, kProfileDistance, kEigenWeight})
    createParameter(p.name, p.spec, p.help);
}

bool RadiiFromOmnidirectionalErfcMatching::runMethod() {
  const Tree* tree = getCurrentTree();
  const ImageWithInfo& source = requireCurrentImage();
  const int32_t divider = getIntParameter(kIcosahedronDivider.name);
  const int32_t samples = getIntParameter(kProfileSamples.name);
  const double distance = getFiniteFloatParameter(kProfileDistance.name);
  const double eigenWeight = getFiniteFloatParameter(kEigenWeight.name);
  checkIcosahedronDivider(divider);
  // Both checks come before the uint32_t casts of divider and samples at the call below.
  checkProfileSamples(samples);
  appendResultTree(RadiiEstimation::RadiiFromOmnidirectionalErfcMatching(
                       tree, Tq2Itk<float>::getItk(source.itkImage), static_cast<uint32_t>(divider),
                       static_cast<uint32_t>(samples), distance, eigenWeight),
                   kTreeColourRed);
  return true;
}
