/*
 * Registers the cross-section erfc radius tool with the direction sigma, fan size, profile sample
 * count, profile distance and eigen weight parameters; a run checks sigma, fan size and sample
 * count, then appends in red the tree that RadiiEstimation::RadiiFromCrossSectionErfcMatching
 * computes.
 */
#include "framework/ObTool.h"
#include "framework/Tq2Itk.h"
#include "measure/RadiiEstimation.h"
#include "measure/RadiusSettings.h"
#include "tree/Tree.h"

#include <cstdint>

OB_TOOL(RadiiFromCrossSectionErfcMatching)

void RadiiFromCrossSectionErfcMatching::initialize() {
  createMethod(kRadiusToolDescription);
  for (const RadiusParameter& p :
       {kDirectionSigma, kDirections, kProfileSamples, kProfileDistance, kEigenWeight})
    createParameter(p.name, p.spec, p.help);
}

bool RadiiFromCrossSectionErfcMatching::runMethod() {
  const Tree* tree = getCurrentTree();
  const ImageWithInfo& source = requireCurrentImage();
  const double sigma = getFloatParameter(kDirectionSigma.name);
  const int32_t directions = getIntParameter(kDirections.name);
  const int32_t samples = getIntParameter(kProfileSamples.name);
  const double distance = getFiniteFloatParameter(kProfileDistance.name);
  const double eigenWeight = getFiniteFloatParameter(kEigenWeight.name);
  checkDirectionSigma(sigma);
  checkDirections(directions);
  checkProfileSamples(samples);
  // The current image goes through Tq2Itk<float>::getItk because the method samples its profiles
  // from a float image; the distance is passed on as the profile length and is only required to be
  // finite.
  appendResultTree(RadiiEstimation::RadiiFromCrossSectionErfcMatching(
                       tree, Tq2Itk<float>::getItk(source.itkImage), sigma,
                       static_cast<uint32_t>(directions), static_cast<uint32_t>(samples), distance,
                       eigenWeight),
                   kTreeColourRed);
  return true;
}
