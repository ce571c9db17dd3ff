#include "util/NumberFormat.h"

#include <charconv>

// The C++ standard defines to_chars with a precision as printf's %.*g; it avoids
// printf's format parsing and locale.
char* formatNumber(double value, char* text) {
  return std::to_chars(text, text + numberTextCapacity, value, std::chars_format::general, 6).ptr;
}

std::string formatNumber(double value) {
  char text[numberTextCapacity];
  return std::string(text, formatNumber(value, text));
}
