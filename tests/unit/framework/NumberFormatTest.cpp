/*
 * Checks that formatNumber gives six significant digits, drops trailing zeros, uses exponent form
 * for large and small values, and keeps the sign of negative zero.
 */
#include "framework/NumberFormat.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(NumberFormat, SixSignificantDigitsWithoutTrailingZeros) {
  struct Case {
    double value;
    const char* text;
  };
  // 100.0001 rounds to 100.000, which loses its zeros. 0.1f widened to a double is slightly above
  // 0.1, and six digits hide that.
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
