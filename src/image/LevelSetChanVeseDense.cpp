/*
 * Declares the dense Chan and Vese tool's parameters from the shared list. When run, the tool
 * reads them, checks the fiducial, the iteration count and that the seed lies in the image, and
 * appends the segmentation.
 */
#include "framework/ObTool.h"
#include "image/ChanVeseSegmentation.h"
#include "image/LevelSetSettings.h"

OB_TOOL(LevelSetChanVeseDense)

void LevelSetChanVeseDense::initialize() {
  createMethod("Level-set Chan and Vese dense model");
  for (const ParameterDeclaration& parameter : kChanVeseParameters)
    createParameter(parameter.name, parameter.spec, "");
}

bool LevelSetChanVeseDense::runMethod() {
  const ImageWithInfo& input = requireCurrentImage();
  const ChanVeseParameters parameters = readChanVeseParameters(
      [this](const std::string& name) { return getIntParameter(name); },
      [this](const std::string& name) { return getFiniteFloatParameter(name); });
  // The checks run only after every parameter has been read.
  const itk::Index<3u> fiducial = requireCurrentFiducial();
  requireIterationCount("Iterations", parameters.iterations);
  requireSeedInImage(fiducial, *input.itkImage);

  appendResultImage(chanVeseImage(ChanVeseFilter::Dense, input.itkImage, fiducial, parameters),
                    getObjectsName());
  return true;
}
