/*
 * Parses parameter texts: the default field of a spec, and integers and floats read by strtoll and
 * strtof, telling text with no number apart from a number out of range.
 */
#include "framework/ParameterText.h"

#include <cerrno>
#include <cstdlib>

std::string specDefault(const std::string& spec) {
  std::string::size_type first = spec.find(';');
  if (first == std::string::npos)
    return "0";
  // "i;128;0;255" gives "128", "f;0.5" gives "0.5".
  std::string::size_type second = spec.find(';', first + 1);
  if (second == std::string::npos)
    return spec.substr(first + 1);
  return spec.substr(first + 1, second - first - 1);
}

NumberText readIntegerText(const std::string& text, int32_t* value) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // Cleared first, because a stale ERANGE from an earlier call would otherwise read as out of
  // range.
  errno = 0;
  long long parsed = std::strtoll(begin, &end, 10);
  if (end == begin)
    return NumberText::NotANumber;
  if (errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX)
    return NumberText::OutOfRange;
  *value = static_cast<int32_t>(parsed);
  return NumberText::Ok;
}

NumberText readFloatText(const std::string& text, float* value) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  float parsed = std::strtof(begin, &end);
  if (end == begin)
    return NumberText::NotANumber;
  if (errno == ERANGE)
    return NumberText::OutOfRange;
  *value = parsed;
  return NumberText::Ok;
}
