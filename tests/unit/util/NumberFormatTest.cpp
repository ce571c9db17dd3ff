/*
 * Tests formatNumber in its two forms: the string-returning form against fixed expected texts, and
 * the form writing into a caller buffer against printf's %g on 200000 generated values plus edge
 * values. Both expect %g-style output: six significant digits, trailing zeros removed, and
 * exponent form for very large or small magnitudes.
 */
#include "util/NumberFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

TEST(NumberFormat, SixSignificantDigitsWithoutTrailingZeros) {
  struct Case {
    double value;
    const char* text;
  };
  // 1234567 needs seven digits so it turns to exponent form, 100.0001 rounds to 100 with the zeros
  // dropped, and 0.1f is the widened float value, which still prints as 0.1 at six digits.
  const Case cases[] = {{1.0, "1"},
                        {0.5, "0.5"},
                        {0.390625, "0.390625"},
                        {1234567, "1.23457e+06"},
                        {123.456789, "123.457"},
                        {100.0001, "100"},
                        {0.00001, "1e-05"},
                        {0.0, "0"},
                        {-0.0, "-0"},
                        {12.5, "12.5"},
                        {0.1f, "0.1"}};
  for (const Case& c : cases)
    EXPECT_EQ(formatNumber(c.value), c.text) << c.value;
}

// The buffer form is written with to_chars; it must give printf's %g text for any
// value, including subnormals, huge values, infinities and values that round up to
// the next power of ten.
TEST(NumberFormat, BufferFormMatchesPrintfOnRandomValues) {
  // The fixed seed keeps the sequence repeatable; on failure the raw bits are streamed with the
  // message.
  std::mt19937_64 random(20220401);
  std::uniform_real_distribution<double> exponent(-320, 310);
  std::uniform_real_distribution<double> mantissa(1, 10);
  for (int i = 0; i < 200000; ++i) {
    double value;
    std::uint64_t bits = random();
    // Every fourth value is an arbitrary bit pattern, including NaNs and infinities; the others
    // are wide-range decimal magnitudes, six-digit decimals divided by up to 10^12, and values
    // rounded to float precision.
    switch (i % 4) {
    case 0:
      std::memcpy(&value, &bits, sizeof value);
      break;
    case 1:
      value = mantissa(random) * std::pow(10.0, exponent(random));
      break;
    case 2:
      value = std::round(mantissa(random) * 1e6) / std::pow(10.0, i % 13);
      break;
    default:
      value = static_cast<float>(mantissa(random) * std::pow(10.0, i % 40 - 20));
      break;
    }
    // The low bit of the same draw sets the sign, so negative values appear in all four kinds.
    if (bits & 1)
      value = -value;
    char expected[64];
    std::snprintf(expected, sizeof expected, "%g", value);
    char text[numberTextCapacity];
    ASSERT_EQ(std::string(text, formatNumber(value, text)), expected) << bits;
  }
  // 999999.5 rounds up to 1e+06 and so switches to exponent form; the rest are infinity, the
  // smallest subnormal and the largest double.
  for (double special :
       {std::numeric_limits<double>::infinity(), 999999.5, 9.999995e-5,
        std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max()})
    EXPECT_EQ(formatNumber(special), [&] {
      char expected[64];
      std::snprintf(expected, sizeof expected, "%g", special);
      return std::string(expected);
    }());
}
