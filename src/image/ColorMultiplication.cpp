/*
 * The ColorMultiplication tool reads the three gammas and the multiplier into a ColorProduct and
 * takes the red, green and blue channel images. It appends the result of colorProductImage, with
 * an info text that names the channels.
 */
#include "image/ColorChannels.h"

#include "framework/ObTool.h"
#include "image/InfoTexts.h"

OB_TOOL(ColorMultiplication)

void ColorMultiplication::initialize() {
  createMethod("Multiplies RGB channel images");
  createParameter("GammaRed", "f;1.0", "");
  createParameter("GammaGreen", "f;1.0", "");
  createParameter("GammaBlue", "f;1.0", "");
  // With every parameter at its default of 1, a voxel is R*G*B/255^2 truncated, so any zero
  // channel gives 0 and three 255s give 255.
  createParameter("Multiplier", "f;1.0", "");
}

bool ColorMultiplication::runMethod() {
  ColorProduct product;
  product.gammaRed = getFloatParameter("GammaRed");
  product.gammaGreen = getFloatParameter("GammaGreen");
  product.gammaBlue = getFloatParameter("GammaBlue");
  product.multiplier = getFloatParameter("Multiplier");

  const ColorChannels c = requireColorChannels();
  appendResultImage(
      colorProductImage(c.red->itkImage, c.green->itkImage, c.blue->itkImage, product),
      colorProductInfo(getObjectsName(), product, c.redName, c.greenName, c.blueName));
  return true;
}
