/*
 * Exposes ITK's curves level set as a tool. initialize declares the parameters, and runMethod
 * reads them into CurvesParameters and checks the fiducial, both iteration counts, Sigma and the
 * seed. curvesImage then passes them to ImageFilters2<float>::levelSetCurves on a float copy of
 * the image. The thresholded level set is rescaled to 0..255 before it is appended.
 */
#include "image/LevelSetCurves.h"

#include "framework/ObTool.h"
#include "framework/Tq2Itk.h"
#include "image/ImageFilters2.h"
#include "image/LevelSetSettings.h"

StoredImage::Pointer curvesImage(StoredImage::Pointer image, const itk::Index<3u>& seed,
                                 const CurvesParameters& p) {
  // The float fields widen to double unchanged, but the iteration counts are cast to uint32_t.
  // That is why counts of 0 or more are required: -1 would become 4294967295.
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
  // With the default inside 255 and outside 0, a result holding both values already spans 0..255,
  // so the rescaling leaves it as it is.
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
  p.initialDistance = getFiniteFloatParameter("InitialDistance");
  p.propagationScaling = getFiniteFloatParameter("PropagationScaling");
  p.sigma = getFiniteFloatParameter("Sigma");
  p.alpha = getFiniteFloatParameter("Alpha");
  p.beta = getFiniteFloatParameter("Beta");
  p.thresholdLower = getFiniteFloatParameter("ThresholdLower");
  p.thresholdUpper = getFiniteFloatParameter("ThresholdUpper");
  p.thresholdOutside = getFiniteFloatParameter("ThresholdOutside");
  p.thresholdInside = getFiniteFloatParameter("ThresholdInside");
  p.sigmoidMin = getFiniteFloatParameter("SigmoidMin");
  p.sigmoidMax = getFiniteFloatParameter("SigmoidMax");
  p.curvatureScaling = getFiniteFloatParameter("CurvatureScaling");
  p.advectionScaling = getFiniteFloatParameter("AdvectionScaling");
  p.rms = getFiniteFloatParameter("Rms");
  p.iterations = getIntParameter("Iterations");
  p.smoothingTimeStep = getFiniteFloatParameter("SmoothingTimeStep");
  p.smoothingIterations = getIntParameter("SmoothingIterations");
  p.smoothingConductance = getFiniteFloatParameter("SmoothingConductance");
  // The checks follow all the reads, in this order: the fiducial, Iterations, SmoothingIterations,
  // Sigma, then the seed's position.
  const itk::Index<3u> fiducial = requireCurrentFiducial();
  requireIterationCount("Iterations", p.iterations);
  requireIterationCount("SmoothingIterations", p.smoothingIterations);
  requireCurvesSigma(p.sigma);
  // levelSetCurves requires a seed inside the image, since the fast marching places its trial node
  // at that index.
  requireSeedInImage(fiducial, *input.itkImage);

  appendResultImage(curvesImage(input.itkImage, fiducial, p), getObjectsName());
  return true;
}
