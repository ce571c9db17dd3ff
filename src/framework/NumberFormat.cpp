/*
 * Gives the %g form with six significant digits: 1234567.0 gives "1.23457e+06".
 */
#include "framework/NumberFormat.h"

#include <cstdio>

std::string formatNumber(double value) {
  char text[32];
  int length = std::snprintf(text, sizeof text, "%g", value);
  return std::string(text, length > 0 ? static_cast<size_t>(length) : 0);
}
