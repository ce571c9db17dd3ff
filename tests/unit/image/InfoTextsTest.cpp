/*
 * Checks that the info-text helpers print each parameter as given, with no clamping or reordering:
 * Min above Max and a negative sigma stay as they are. Floats keep six significant digits, so
 * 1234567 prints as 1.23457e+06. The colour helpers join the per-channel weights and names, with
 * exponents for the product and a trailing bias for the sum.
 */
#include "image/InfoTexts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Only one member of each colour struct leaves its default, so a value printed in the wrong slot
// shows. The default rows expect multiplier and gammas 1, and weights 1 with bias 0.
TEST(InfoTexts, ShowParametersAsRead) {
  ColorProduct product;
  product.gammaRed = -1.0f;
  product.multiplier = 0.75f;
  ColorSum sum;
  sum.weightGreen = 0.5f;
  sum.bias = -100.0f;

  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {thresholdsInfo("Thresholding", 300, 255), "Thresholding, Min = 300, Max = 255"},
      {thresholdsInfo("FloodFilling", -1, 128), "FloodFilling, Min = -1, Max = 128"},
      {radiusInfo("Median", 1.9f), "Median, Radius = 1.9"},
      {radiusInfo("TopHat", 1.0f), "TopHat, Radius = 1"},
      {radiusInfo("Erosion", 0.5f), "Erosion, Radius = 0.5"},
      {sigmaInfo("GaussianLowPass", -1.0f), "GaussianLowPass, Sigma = -1"},
      {sigmaInfo("GaussianLowPass", 1234567.0f), "GaussianLowPass, Sigma = 1.23457e+06"},
      {cannyInfo("CannyEdges", 0.75f, 300, 20),
       "CannyEdges, Sigma = 0.75, Lower = 300, Upper = 20"},
      {colorProductInfo("ColorMultiplication", ColorProduct(), "", "", ""),
       "ColorMultiplication 1*^1*^1*^1"},
      {colorProductInfo("ColorMultiplication", product, "r", "g", "b"),
       "ColorMultiplication 0.75*r^-1*g^1*b^1"},
      {colorSumInfo("ColorAddition", ColorSum(), "", "", ""), "ColorAddition 1*+1*+1*+0"},
      {colorSumInfo("ColorAddition", sum, "r", "g", "b"), "ColorAddition 1*r+0.5*g+1*b+-100"},
  };
  // EXPECT_EQ keeps going after a mismatch, so every wrong row reports, not just the first.
  for (const auto& c : cases)
    EXPECT_EQ(c.text, c.expected);
}

} // namespace
