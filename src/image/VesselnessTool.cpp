/*
 * Multi-scale vesselness tool with its own sigma series. checkVesselnessSigmas refuses sigmas that
 * would not be finite and positive. multiscaleVesselness runs a first Hessian and vesselness
 * pipeline at stdevMin, re-runs a second pipeline for each later sigma, and keeps each voxel's
 * largest weighted response. runMethod reads the parameters, calls these functions in that order
 * and appends the normalized result.
 */
#include "image/VesselnessTool.h"

#include "framework/NumberFormat.h"
#include "framework/ToolFailure.h"
#include "framework/Tq2Itk.h"
#include "image/itkScaffoldHessianToVesselnessFilter.h"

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

// n - 1 as a 32-bit integer would give it; wraps instead of overflowing for the
// smallest n.
int32_t scalesLessOne(int32_t scales) {
  // A count of 1 gives 0. INT32_MIN wraps through the unsigned subtraction to INT32_MAX instead of
  // overflowing a signed int.
  return static_cast<int32_t>(static_cast<uint32_t>(scales) - 1u);
}

double scaleBaseOf(const VesselnessSettings& s) {
  // For example, stdevMin 1, stdevMax 8 and scales 4 give 8^(1/3) = 2, so the sigmas are 1, 2, 4
  // and 8. With one scale the exponent is 1/0, which is infinite, but no later scale uses it.
  return std::pow(static_cast<double>(s.stdevMax) / static_cast<double>(s.stdevMin),
                  1.0 / static_cast<double>(scalesLessOne(s.scales)));
}

float sigmaOf(double scaleBase, int32_t i, float stdevMin) {
  // The sigma is rounded to float after the product; the Hessian's sigma is set from this float
  // value.
  return static_cast<float>(std::pow(scaleBase, static_cast<double>(i)) *
                            static_cast<double>(stdevMin));
}

// Sets the measure of the Method text on one filter; gives the exponent of the scale
// weight that goes with it. Text that matches no other word runs Frangi.
float applyMethod(VesselnessFilter* filter, const VesselnessSettings& s) {
  const std::string& m = s.method;
  if (m == "Sato") {
    filter->SetParam1(s.alpha1);
    filter->SetParam2(s.alpha2);
    filter->SetMethod(VesselnessFilter::Sato);
    // Sato and Erdt, plain or XY, weight by (sigma/stdevMin)^2. The Frangi measures return 0,
    // which gives a weight of 1 at every scale.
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

void checkVesselnessSigmas(const VesselnessSettings& s) {
  // An infinite sigma passes the Hessian's own check but smooths to nothing defined.
  if (!(s.stdevMin > 0.0f) || std::isinf(s.stdevMin))
    throw ToolFailure("Aborting: StdevMin must be a finite number greater than 0");
  // Counts of 0 or below also return here, so stdevMax is not examined for them.
  if (s.scales < 2)
    return; // only the first scale is computed
  if (!(s.stdevMax > 0.0f) || std::isinf(s.stdevMax))
    throw ToolFailure("Aborting: StdevMax must be a finite number greater than 0");
  // The series runs monotonically from StdevMin to its last sigma, so checking the last
  // one covers every scale.
  const double scaleBase = scaleBaseOf(s);
  const float last = sigmaOf(scaleBase, scalesLessOne(s.scales), s.stdevMin);
  // For example, stdevMin 1, stdevMax 4 and scales 3 give base 2 and a last sigma of 4, which
  // passes. The negated comparisons make a NaN fail.
  if (!(scaleBase > 0.0) || !(last > 0.0f) || std::isinf(last))
    throw ToolFailure("Aborting: StdevMax gives a scale whose sigma is not a finite number "
                      "greater than 0");
}

FloatImage::Pointer multiscaleVesselness(FloatImage::Pointer working, const VesselnessSettings& s) {
  auto firstHessian = HessianFilter::New();
  auto laterHessian = HessianFilter::New();
  auto firstVesselness = VesselnessFilter::New();
  auto laterVesselness = VesselnessFilter::New();
  firstHessian->SetInput(working);
  laterHessian->SetInput(working);
  const float scaleWeightPower = applyMethod(firstVesselness, s);
  // The later filter must match the first. Its exponent is identical and is discarded.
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

  // This is computed even for a single scale; the loop below then does not run, so the value goes
  // unused.
  const double scaleBase = scaleBaseOf(s);
  float* const a = accumulator->GetBufferPointer();
  const std::size_t count = accumulator->GetBufferedRegion().GetNumberOfPixels();
  laterVesselness->SetInput(laterHessian->GetOutput());
  for (int32_t i = 1; i < s.scales; ++i) {
    const float sigma = sigmaOf(scaleBase, i, s.stdevMin);
    laterHessian->SetSigma(static_cast<double>(sigma));
    // The new sigma marks the Hessian modified, so both Updates recompute from the working image.
    laterHessian->Update();
    laterVesselness->Update();
    const float* const v = laterVesselness->GetOutput()->GetBufferPointer();
    const double weight =
        std::pow(static_cast<double>(sigma / s.stdevMin), static_cast<double>(scaleWeightPower));
    for (std::size_t k = 0; k < count; ++k) {
      const double c = static_cast<double>(v[k]) * weight;
      // Only a strictly larger weighted response replaces the stored value. A NaN never does.
      if (c > static_cast<double>(a[k]))
        a[k] = static_cast<float>(c);
    }
  }
  return accumulator;
}

std::string vesselnessInfoText(const std::string& toolName, const VesselnessSettings& s) {
  // The count is printed as read, even when one scale ran for a count of 0 or below.
  return toolName + ", Method: " + s.method + ", Scales = " + std::to_string(s.scales) + ": <" +
         formatNumber(s.stdevMin) + ", " + formatNumber(s.stdevMax);
}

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
  // With no current image the tool returns false instead of throwing.
  ImageWithInfo* source = getCurrentImage();
  if (source == nullptr)
    return false;
  VesselnessSettings settings;
  settings.method = getStringParameter("Method");
  settings.scales = getIntParameter("NumberOfScales");
  settings.stdevMin = getFloatParameter("StdevMin");
  settings.stdevMax = getFloatParameter("StdevMax");
  // Of the values read, only the sigmas are checked, by checkVesselnessSigmas, which also uses the
  // scale count to decide whether stdevMax matters.
  settings.c = getFloatParameter("C");
  settings.alpha = getFloatParameter("Alpha");
  settings.beta = getFloatParameter("Beta");
  settings.alpha1 = getFloatParameter("Alpha1");
  settings.alpha2 = getFloatParameter("Alpha2");
  // This check throws before any filter is built, so a refused series costs no Hessian.
  checkVesselnessSigmas(settings);

  FloatImage::Pointer working = Tq2Itk<float>::getItk(source->itkImage);
  FloatImage::Pointer accumulator = multiscaleVesselness(working, settings);
  ImageWithInfo result;
  result.itkImage = Tq2Itk<float>::getTQNormalized(accumulator);
  result.info = vesselnessInfoText(getObjectsName(), settings);
  appendImage(result, getObjectsName());
  return true;
}
