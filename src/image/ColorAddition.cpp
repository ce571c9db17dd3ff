/*
 * The ColorAddition tool reads the four ColorSum parameters and takes the red, green and blue
 * channel images. It appends their weighted sum from colorSumImage, with an info text that names
 * the three channels.
 */
#include "image/ColorChannels.h"

#include "framework/ObTool.h"
#include "image/InfoTexts.h"

OB_TOOL(ColorAddition)

void ColorAddition::initialize() {
  createMethod("Combines RGB channel images");
  createParameter("WeightRed", "f;1.0", "");
  createParameter("WeightGreen", "f;1.0", "");
  createParameter("WeightBlue", "f;1.0", "");
  createParameter("Bias", "f;0.0", "");
}

bool ColorAddition::runMethod() {
  ColorSum sum;
  sum.weightRed = getFloatParameter("WeightRed");
  sum.weightGreen = getFloatParameter("WeightGreen");
  sum.weightBlue = getFloatParameter("WeightBlue");
  sum.bias = getFloatParameter("Bias");

  const ColorChannels c = requireColorChannels();
  // The result is a copy of the red image with its voxels replaced, so it keeps the red image's
  // geometry.
  appendResultImage(colorSumImage(c.red->itkImage, c.green->itkImage, c.blue->itkImage, sum),
                    colorSumInfo(getObjectsName(), sum, c.redName, c.greenName, c.blueName));
  return true;
}
