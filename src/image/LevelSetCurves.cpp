#include "image/LevelSetCurves.h"

#include "framework/ObTool.h"
#include "framework/Tq2Itk.h"
#include "image/ImageFilters2.h"
#include "image/LevelSetSettings.h"

StoredImage::Pointer curvesImage(StoredImage::Pointer image, const itk::Index<3u>& seed,
                                 const CurvesParameters& p) {
  return Tq2Itk<float>::getTQNormalized(ImageFilters2<float>::levelSetCurves(
      Tq2Itk<float>::getItk(image), seed, p.initialDistance, p.propagationScaling, p.sigma, p.alpha,
      p.beta, p.thresholdLower, p.thresholdUpper, p.thresholdOutside, p.thresholdInside,
      p.sigmoidMin, p.sigmoidMax, p.curvatureScaling, p.advectionScaling, p.rms,
      static_cast<uint32_t>(p.iterations), p.smoothingTimeStep,
      static_cast<uint32_t>(p.smoothingIterations), p.smoothingConductance));
}

OB_TOOL(LevelSetCurves)

void LevelSetCurves::initialize() {
  createMethod("Level-set curves");
  createParameter("Iterations", "i;800;1", "");
  createParameter("SmoothingIterations", "i;5;0", "");
  createParameter("InitialDistance", "f;1.0;0.0", "");
  createParameter("PropagationScaling", "f;1.0;0.0", "");
  createParameter("Sigma", "f;2.0;0.0", "");
  createParameter("Alpha", "f;1.0;0.0", "");
  createParameter("Beta", "f;1.0;0.0", "");
  createParameter("ThresholdLower", "f;-1000.0", "");
  createParameter("ThresholdUpper", "f;0.0;0.0", "");
  createParameter("ThresholdOutside", "f;0.0;0.0", "");
  createParameter("ThresholdInside", "f;255.0;0.0", "");
  createParameter("SigmoidMin", "f;0.0;0.0", "");
  createParameter("SigmoidMax", "f;1.0;0.0", "");
  createParameter("CurvatureScaling", "f;1.0;0.0", "");
  createParameter("AdvectionScaling", "f;1.0;0.0", "");
  createParameter("Rms", "f;0.02;0.0", "");
  createParameter("SmoothingTimeStep", "f;0.125;0.0", "");
  createParameter("SmoothingConductance", "f;9.0;0.0", "");
}

bool LevelSetCurves::runMethod() {
  const ImageWithInfo& input = requireCurrentImage();
  CurvesParameters p;
  p.initialDistance = getFloatParameter("InitialDistance");
  p.propagationScaling = getFloatParameter("PropagationScaling");
  p.sigma = getFloatParameter("Sigma");
  p.alpha = getFloatParameter("Alpha");
  p.beta = getFloatParameter("Beta");
  p.thresholdLower = getFloatParameter("ThresholdLower");
  p.thresholdUpper = getFloatParameter("ThresholdUpper");
  p.thresholdOutside = getFloatParameter("ThresholdOutside");
  p.thresholdInside = getFloatParameter("ThresholdInside");
  p.sigmoidMin = getFloatParameter("SigmoidMin");
  p.sigmoidMax = getFloatParameter("SigmoidMax");
  p.curvatureScaling = getFloatParameter("CurvatureScaling");
  p.advectionScaling = getFloatParameter("AdvectionScaling");
  p.rms = getFloatParameter("Rms");
  p.iterations = getIntParameter("Iterations");
  p.smoothingTimeStep = getFloatParameter("SmoothingTimeStep");
  p.smoothingIterations = getIntParameter("SmoothingIterations");
  p.smoothingConductance = getFloatParameter("SmoothingConductance");
  itk::Index<3u> fiducial;
  if (!getCurrentFiducial(&fiducial))
    return false;
  requireIterationCount("Iterations", p.iterations);
  requireIterationCount("SmoothingIterations", p.smoothingIterations);
  requireSeedInImage(fiducial, *input.itkImage);

  appendResultImage(curvesImage(input.itkImage, fiducial, p), getObjectsName());
  return true;
}
