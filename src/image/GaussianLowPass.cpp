/*
 * Smooths the current image with ITK's discrete Gaussian and appends the rescaled result. The tool
 * requires a finite Sigma, checks that the kernel stays representable at the image's spacing, and
 * squares Sigma into the variance the filter takes.
 */
#include "image/GaussianLowPass.h"

#include "framework/ObTool.h"
#include "framework/Tq2Itk.h"
#include "image/FilterSettings.h"
#include "image/InfoTexts.h"

#include "itkDiscreteGaussianImageFilter.h"

StoredImage::Pointer gaussianImage(StoredImage::Pointer image, double variance) {
  // The filter reads the 8-bit voxels as floats itself, exactly as it would
  // read a float copy, and spares the copy.
  using FloatImage = Tq2Itk<float>::WorkingImage;
  auto gaussian = itk::DiscreteGaussianImageFilter<StoredImage, FloatImage>::New();
  gaussian->SetInput(image);
  gaussian->SetVariance(variance);
  gaussian->Update();
  return Tq2Itk<float>::getTQNormalized(gaussian->GetOutput());
}

OB_TOOL(GaussianLowPass)

void GaussianLowPass::initialize() {
  createMethod("Image convolution with Gaussian kernel");
  createParameter("Sigma", "f;1.0;0.0", "");
}

bool GaussianLowPass::runMethod() {
  const ImageWithInfo& input = requireCurrentImage();
  const float sigma = getFiniteFloatParameter("Sigma");
  // Checked before any filtering, so a kernel that would overflow ends the run as a ToolFailure
  // naming Sigma instead of giving an empty result.
  requireFiniteGaussianKernel(sigma, input.itkImage->GetSpacing());

  // The info text shows Sigma as it was read, not the variance. For example, Sigma -2 gives
  // variance 4.
  appendResultImage(gaussianImage(input.itkImage, varianceOfSigma(sigma)),
                    sigmaInfo(getObjectsName(), sigma));
  return true;
}
