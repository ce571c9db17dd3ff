#include "image/ColorChannels.h"

#include "image/DirectVoxelTools.h"
#include "image/InfoTexts.h"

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

  std::string redName, greenName, blueName;
  ImageWithInfo* red = getRedImage(&redName);
  ImageWithInfo* green = getGreenImage(&greenName);
  ImageWithInfo* blue = getBlueImage(&blueName);
  if (red == nullptr || green == nullptr || blue == nullptr)
    return false;

  ImageWithInfo result;
  result.itkImage = colorSumImage(red->itkImage, green->itkImage, blue->itkImage, sum);
  result.info = colorSumInfo(getObjectsName(), sum, redName, greenName, blueName);
  appendImage(result, getObjectsName());
  return true;
}
