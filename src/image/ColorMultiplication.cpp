#include "image/ColorChannels.h"

#include "image/DirectVoxelTools.h"
#include "image/InfoTexts.h"

void ColorMultiplication::initialize() {
  createMethod("Multiplies RGB channel images");
  createParameter("GammaRed", "f;1.0", "");
  createParameter("GammaGreen", "f;1.0", "");
  createParameter("GammaBlue", "f;1.0", "");
  createParameter("Multiplier", "f;1.0", "");
}

bool ColorMultiplication::runMethod() {
  ColorProduct product;
  product.gammaRed = getFloatParameter("GammaRed");
  product.gammaGreen = getFloatParameter("GammaGreen");
  product.gammaBlue = getFloatParameter("GammaBlue");
  product.multiplier = getFloatParameter("Multiplier");

  std::string redName, greenName, blueName;
  ImageWithInfo* red = getRedImage(&redName);
  ImageWithInfo* green = getGreenImage(&greenName);
  ImageWithInfo* blue = getBlueImage(&blueName);
  if (red == nullptr || green == nullptr || blue == nullptr)
    return false;

  ImageWithInfo result;
  result.itkImage = colorProductImage(red->itkImage, green->itkImage, blue->itkImage, product);
  result.info = colorProductInfo(getObjectsName(), product, redName, greenName, blueName);
  appendImage(result, getObjectsName());
  return true;
}
