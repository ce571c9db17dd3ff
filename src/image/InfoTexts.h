#pragma once

#include "image/ColorChannels.h"

#include <cstdint>
#include <string>

// The info texts of the image tools' results: the tool's name and the
// parameters as they were read (integers in decimal, floats with six
// significant digits), not the settings derived from them.

// "<tool>, Min = <min>, Max = <max>"
std::string thresholdsInfo(const std::string& tool, int32_t min, int32_t max);

// "<tool>, Radius = <radius>"
std::string radiusInfo(const std::string& tool, float radius);

// "<tool>, Sigma = <sigma>"
std::string sigmaInfo(const std::string& tool, float sigma);

// "<tool>, Sigma = <sigma>, Lower = <lower>, Upper = <upper>"
std::string cannyInfo(const std::string& tool, float sigma, int32_t lowerThreshold,
                      int32_t upperThreshold);

// "<tool> <multiplier>*<red>^<gammaRed>*<green>^<gammaGreen>*<blue>^<gammaBlue>"
std::string colorProductInfo(const std::string& tool, const ColorProduct& product,
                             const std::string& redName, const std::string& greenName,
                             const std::string& blueName);

// "<tool> <weightRed>*<red>+<weightGreen>*<green>+<weightBlue>*<blue>+<bias>"
std::string colorSumInfo(const std::string& tool, const ColorSum& sum, const std::string& redName,
                         const std::string& greenName, const std::string& blueName);
