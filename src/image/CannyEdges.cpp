/*
 * Canny edge detection as a tool. runMethod reads Sigma and the two thresholds, then checks that
 * ITK's Gaussian kernel stays finite on the image's spacing. It then hands the variance and the
 * thresholds, crossed over, to cannyEdgesImage. That function runs ITK's Canny filter on a float
 * working copy and rescales the output to the stored form.
 */
#include "image/CannyEdges.h"

#include "framework/ObTool.h"
#include "framework/Tq2Itk.h"
#include "image/FilterSettings.h"
#include "image/InfoTexts.h"

#include "itkCannyEdgeDetectionImageFilter.h"

// The variance is passed through unchanged; from the tool it is sigma squared, so Sigma 2 gives
// variance 4.
StoredImage::Pointer cannyEdgesImage(StoredImage::Pointer image, double variance, float cannyUpper,
                                     float cannyLower) {
  using Working = Tq2Itk<float>::WorkingImage;
  auto canny = itk::CannyEdgeDetectionImageFilter<Working, Working>::New();
  canny->SetInput(Tq2Itk<float>::getItk(image));
  canny->SetVariance(variance);
  canny->SetUpperThreshold(cannyUpper);
  canny->SetLowerThreshold(cannyLower);
  canny->Update();
  return Tq2Itk<float>::getTQNormalized(canny->GetOutput());
}

OB_TOOL(CannyEdges)

void CannyEdges::initialize() {
  createMethod("Canny edge detection");
  createParameter("Sigma", "f;1.0;0.0", "");
  createParameter("LowerThreshold", "i;1;0;255", "");
  createParameter("UpperThreshold", "i;254;0;255", "");
}

bool CannyEdges::runMethod() {
  const ImageWithInfo& input = requireCurrentImage();
  const float sigma = getFiniteFloatParameter("Sigma");
  // This check throws before any filtering when exp(variance / spacing^2) overflows along an axis,
  // which would make ITK's kernel infinite.
  requireFiniteGaussianKernel(sigma, input.itkImage->GetSpacing());
  const int32_t lowerThreshold = getIntParameter("LowerThreshold");
  const int32_t upperThreshold = getIntParameter("UpperThreshold");

  // The thresholds go crosswise: LowerThreshold is the level at which an edge
  // starts (the filter's upper threshold), UpperThreshold the level down to
  // which it continues.
  appendResultImage(cannyEdgesImage(input.itkImage, varianceOfSigma(sigma),
                                    static_cast<float>(lowerThreshold),
                                    static_cast<float>(upperThreshold)),
                    cannyInfo(getObjectsName(), sigma, lowerThreshold, upperThreshold));
  return true;
}
