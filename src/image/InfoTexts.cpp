/*
 * Builds the info texts of image tool results by concatenation: integer parameters go through
 * std::to_string and float parameters through formatNumber.
 */
#include "image/InfoTexts.h"

#include "util/NumberFormat.h"

std::string thresholdsInfo(const std::string& tool, int32_t min, int32_t max) {
  // For example, tool "FloodFilling" with min 128 and max 255 gives "FloodFilling, Min = 128, Max
  // = 255".
  return tool + ", Min = " + std::to_string(min) + ", Max = " + std::to_string(max);
}

std::string radiusInfo(const std::string& tool, float radius) {
  return tool + ", Radius = " + formatNumber(radius);
}

std::string sigmaInfo(const std::string& tool, float sigma) {
  return tool + ", Sigma = " + formatNumber(sigma);
}

std::string cannyInfo(const std::string& tool, float sigma, int32_t lowerThreshold,
                      int32_t upperThreshold) {
  // Extends the sigma text, so Canny's info begins exactly as GaussianLowPass's does. Lower comes
  // before Upper, whatever order the caller reads them in.
  return sigmaInfo(tool, sigma) + ", Lower = " + std::to_string(lowerThreshold) +
         ", Upper = " + std::to_string(upperThreshold);
}

std::string colorProductInfo(const std::string& tool, const ColorProduct& product,
                             const std::string& redName, const std::string& greenName,
                             const std::string& blueName) {
  // The factors are joined by '*' with no spaces, and each gamma follows its channel name as an
  // exponent after '^'.
  return tool + " " + formatNumber(product.multiplier) + "*" + redName + "^" +
         formatNumber(product.gammaRed) + "*" + greenName + "^" + formatNumber(product.gammaGreen) +
         "*" + blueName + "^" + formatNumber(product.gammaBlue);
}

std::string colorSumInfo(const std::string& tool, const ColorSum& sum, const std::string& redName,
                         const std::string& greenName, const std::string& blueName) {
  // The bias closes the sum as a plain term after the blue channel, with '+' and no spaces between
  // terms.
  return tool + " " + formatNumber(sum.weightRed) + "*" + redName + "+" +
         formatNumber(sum.weightGreen) + "*" + greenName + "+" + formatNumber(sum.weightBlue) +
         "*" + blueName + "+" + formatNumber(sum.bias);
}
