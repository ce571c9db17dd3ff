/*
 * Multi-scale vesselness tool. runMethod reads the settings, refuses more than kMostScales scales
 * and any series that checkSigmaSeries rejects, then calls multiscaleVesselness on a float copy of
 * the current image. That function runs a Hessian and a vesselness filter for each sigma and
 * keeps, per voxel, the largest weighted response. applyMethod configures both vesselness filters
 * identically and chooses the weight exponent.
 */
#include "image/Vesselness.h"

#include "framework/ObTool.h"
#include "framework/ToolFailure.h"
#include "framework/Tq2Itk.h"
#include "image/SigmaSeries.h"
#include "image/itkScaffoldHessianToVesselnessFilter.h"
#include "util/NumberFormat.h"

#include "itkHessianRecursiveGaussianImageFilter.h"
#include "itkSymmetricSecondRankTensor.h"

#include <cmath>
#include <cstddef>
#include <string>

namespace {

using FloatImage = itk::Image<float, 3u>;
using HessianImage = itk::Image<itk::SymmetricSecondRankTensor<double, 3u>, 3u>;
using HessianFilter = itk::HessianRecursiveGaussianImageFilter<FloatImage, HessianImage>;
using VesselnessFilter = itk::ScaffoldHessianToVesselnessFilter<float>;

// Sets the measure of the Method text on one filter; gives the exponent of the scale
// weight that goes with it. Text that matches no other word runs Frangi.
float applyMethod(VesselnessFilter* filter, const VesselnessSettings& s) {
  const std::string& m = s.method;
  if (m == "Sato") {
    filter->SetParam1(s.alpha1);
    filter->SetParam2(s.alpha2);
    filter->SetMethod(VesselnessFilter::Sato);
    // Exponent 2 weights a scale by (sigma/stdevMin)^2. For example, sigma 2 with stdevMin 1
    // multiplies the response by 4.
    return 2.0f;
  }
  if (m == "Erdt") {
    filter->SetMethod(VesselnessFilter::Erdt);
    return 2.0f;
  }
  if (m == "FrangiXY") {
    filter->SetParam1(s.c);
    filter->SetParam2(s.alpha);
    filter->SetParam3(s.beta);
    filter->SetMethod(VesselnessFilter::FrangiXY);
    // Exponent 0 makes every weight 1, so the Frangi measures are compared unweighted across
    // scales.
    return 0.0f;
  }
  if (m == "SatoXY") {
    filter->SetParam1(s.alpha1);
    filter->SetParam2(s.alpha2);
    filter->SetMethod(VesselnessFilter::SatoXY);
    return 2.0f;
  }
  if (m == "ErdtXY") {
    filter->SetMethod(VesselnessFilter::ErdtXY);
    return 2.0f;
  }
  filter->SetMethodFrangi(s.c, s.alpha, s.beta);
  return 0.0f;
}

} // namespace

FloatImage::Pointer multiscaleVesselness(FloatImage::Pointer working, const VesselnessSettings& s) {
  auto firstHessian = HessianFilter::New();
  auto laterHessian = HessianFilter::New();
  auto firstVesselness = VesselnessFilter::New();
  auto laterVesselness = VesselnessFilter::New();
  firstHessian->SetInput(working);
  laterHessian->SetInput(working);
  const float scaleWeightPower = applyMethod(firstVesselness, s);
  // The later filter must carry the same method and parameters. It returns the same exponent,
  // which is not needed a second time.
  applyMethod(laterVesselness, s);

  // The first scale's response, unweighted, is the accumulator. Detached from its
  // filter, it is changed in place below without any pipeline noticing; the first
  // pipeline then runs no more, and its Hessian is released at once.
  firstHessian->SetSigma(static_cast<double>(s.stdevMin));
  firstHessian->Update();
  firstVesselness->SetInput(firstHessian->GetOutput());
  firstVesselness->Update();
  FloatImage::Pointer accumulator = firstVesselness->GetOutput();
  accumulator->DisconnectPipeline();
  firstVesselness = nullptr;
  firstHessian = nullptr;

  // For example, scales 3, stdevMin 1 and stdevMax 4 give base 4^(1/2) = 2 and sigmas 1, 2 and 4.
  // Fewer than two scales give base 1.
  const double scaleBase = sigmaSeriesBase(s.stdevMin, s.stdevMax, static_cast<uint32_t>(s.scales));
  float* const a = accumulator->GetBufferPointer();
  // Voxel k of the accumulator is matched with voxel k of each later output; both pipelines read
  // the same input image.
  const std::size_t count = accumulator->GetBufferedRegion().GetNumberOfPixels();
  laterVesselness->SetInput(laterHessian->GetOutput());
  // Counts of 1 or below skip this loop, leaving the first scale's unweighted response as the
  // result.
  for (int32_t i = 1; i < s.scales; ++i) {
    const float sigma = sigmaOfScale(s.stdevMin, scaleBase, static_cast<uint32_t>(i));
    laterHessian->SetSigma(static_cast<double>(sigma));
    // Changing the sigma marks the Hessian modified, so this Update recomputes it. The vesselness
    // Update then re-evaluates from the new tensors.
    laterHessian->Update();
    laterVesselness->Update();
    // v points into the later filter's output, which the next iteration's Update refills, so it is
    // read in full within this iteration.
    const float* const v = laterVesselness->GetOutput()->GetBufferPointer();
    const double weight =
        std::pow(static_cast<double>(sigma / s.stdevMin), static_cast<double>(scaleWeightPower));
    for (std::size_t k = 0; k < count; ++k) {
      const double c = static_cast<double>(v[k]) * weight;
      // Keeps the larger of the stored and weighted responses. A NaN response fails the comparison
      // and never replaces the stored value.
      if (c > static_cast<double>(a[k]))
        a[k] = static_cast<float>(c);
    }
  }
  return accumulator;
}

std::string vesselnessInfoText(const std::string& toolName, const VesselnessSettings& s) {
  // The scale count is printed as read, so a count of 0 or below appears as such even though one
  // scale ran.
  return toolName + ", Method: " + s.method + ", Scales = " + std::to_string(s.scales) + ": <" +
         formatNumber(s.stdevMin) + ", " + formatNumber(s.stdevMax);
}

OB_TOOL(Vesselness)

void Vesselness::initialize() {
  createMethod("Hessian based vesselness function");
  createParameter("Method", "t;Frangi;Sato;Frangi;Erdt;FrangiXY;SatoXY;ErdtXY", "");
  createParameter("NumberOfScales", "i;1;1", "");
  createParameter("StdevMin", "f;1.0;0.0", "Standard deviation for minimum scale");
  createParameter("StdevMax", "f;1.0;0.0", "Standard deviation for maximum scale");
  createParameter("C", "f;1.0;0.0", "Frangi's algorithm C parameter");
  createParameter("Alpha", "f;0.5;0.0", "Frangi's algorithm Alpha parameter");
  createParameter("Beta", "f;0.5;0.0", "Frangi's algorithm Beta parameter");
  createParameter("Alpha1", "f;0.5;0.0", "Sato's algorithm Alpha1 parameter");
  createParameter("Alpha2", "f;2.0;0.0", "Sato's algorithm Alpha2 parameter");
}

bool Vesselness::runMethod() {
  const ImageWithInfo& source = requireCurrentImage();
  VesselnessSettings settings;
  settings.method = getStringParameter("Method");
  settings.scales = getIntParameter("NumberOfScales");
  settings.stdevMin = getFloatParameter("StdevMin");
  settings.stdevMax = getFloatParameter("StdevMax");
  // The five measure parameters go through getFiniteFloatParameter. The sigmas are read plainly
  // and left to checkSigmaSeries.
  settings.c = getFiniteFloatParameter("C");
  settings.alpha = getFiniteFloatParameter("Alpha");
  settings.beta = getFiniteFloatParameter("Beta");
  settings.alpha1 = getFiniteFloatParameter("Alpha1");
  settings.alpha2 = getFiniteFloatParameter("Alpha2");
  // Counts of 0 or below run one scale.
  if (settings.scales > kMostScales)
    throw ToolFailure("Aborting: NumberOfScales must be at most " + std::to_string(kMostScales));
  checkSigmaSeries(settings.stdevMin, settings.stdevMax, settings.scales);

  FloatImage::Pointer accumulator =
      multiscaleVesselness(Tq2Itk<float>::getItk(source.itkImage), settings);
  appendResultImage(Tq2Itk<float>::getTQNormalized(accumulator),
                    vesselnessInfoText(getObjectsName(), settings));
  return true;
}
