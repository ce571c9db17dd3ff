/*
 * Checks how parameter text is read. specDefault picks the default out of a semicolon-separated
 * spec string. readIntegerText and readFloatText parse a number into an out-parameter and report
 * Ok, OutOfRange or NotANumber. Each table pairs an input with its expected result, and every
 * check streams the input into its failure message, so a failing row names itself. The numeric
 * tests seed the out-parameter with a sentinel first, which proves a refused text leaves it
 * untouched.
 */
#include "framework/ParameterText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The default is the text between the first and second semicolons, so "i;;0;10" and ";" give an
// empty default. A spec with no semicolon at all, such as "x" or "", gives "0".
TEST(ParameterText, DefaultIsTheSecondFieldOfTheSpecString) {
  const std::pair<const char*, const char*> cases[] = {{"i;128;0;255", "128"},
                                                       {"f;1.0;0.0", "1.0"},
                                                       {"f;1.0", "1.0"},
                                                       {"t;White;White;Black", "White"},
                                                       {"x", "0"},
                                                       {"", "0"},
                                                       {"i;;0;10", ""},
                                                       {";", ""},
                                                       {"t;Short;Short;Long", "Short"}};
  for (const auto& c : cases)
    EXPECT_EQ(specDefault(c.first), c.second) << c.first;
}

// Parsing follows base-ten strtol rules. Leading blanks and a sign are accepted, a leading zero
// does not switch to octal ("010" gives 10), and reading stops at the first character that does
// not fit. So "2.9" gives 2, "12abc" gives 12 and "0x10" gives 0.
TEST(ParameterText, IntegerReadsBaseTenAndIgnoresTrailingText) {
  struct Case {
    const char* text;
    NumberText outcome;
    int32_t value;
  };
  // Range is checked against int32_t: 2147483648 is one past INT32_MAX and is refused. "- 5" is
  // not a number because no digit follows the sign directly.
  const Case cases[] = {
      {"128", NumberText::Ok, 128},
      {"2.9", NumberText::Ok, 2},
      {"0x10", NumberText::Ok, 0},
      {"  -7", NumberText::Ok, -7},
      {"+5", NumberText::Ok, 5},
      {"12abc", NumberText::Ok, 12},
      {"010", NumberText::Ok, 10},
      {"2147483647", NumberText::Ok, 2147483647},
      {"-2147483648", NumberText::Ok, INT32_MIN},
      {"2147483648", NumberText::OutOfRange, 0},
      {"-2147483649", NumberText::OutOfRange, 0},
      {"99999999999999999999999", NumberText::OutOfRange, 0},
      {"abc", NumberText::NotANumber, 0},
      {"", NumberText::NotANumber, 0},
      {"- 5", NumberText::NotANumber, 0},
      {"Min", NumberText::NotANumber, 0},
  };
  for (const Case& c : cases) {
    // -12345 appears in no Ok row, so finding it unchanged after a refusal shows the reader wrote
    // nothing.
    int32_t value = -12345;
    EXPECT_EQ(readIntegerText(c.text, &value), c.outcome) << c.text;
    if (c.outcome == NumberText::Ok)
      EXPECT_EQ(value, c.value) << c.text;
    else
      EXPECT_EQ(value, -12345) << c.text << ": a refused text must not change the value";
  }
}

// Float reading accepts hexadecimal floats, inf and leading-dot forms, and it stops at trailing
// text ("1e3x" gives 1000). Values beyond float range, and underflows such as 1e-50, count as
// OutOfRange.
TEST(ParameterText, FloatReadsAnyStrtofFormAndRefusesWhatSinglePrecisionCannotHold) {
  struct Case {
    const char* text;
    NumberText outcome;
    float value;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"1e3x", NumberText::Ok, 1000.0f},    {"1.5", NumberText::Ok, 1.5f},
      {" -2", NumberText::Ok, -2.0f},       {".5", NumberText::Ok, 0.5f},
      {"0x1p3", NumberText::Ok, 8.0f},      {"inf", NumberText::Ok, inf},
      {"-inf", NumberText::Ok, -inf},       {"1e39", NumberText::OutOfRange, 0},
      {"-1e39", NumberText::OutOfRange, 0}, {"1e-50", NumberText::OutOfRange, 0},
      {"abc", NumberText::NotANumber, 0},   {"", NumberText::NotANumber, 0},
      {"e5", NumberText::NotANumber, 0},
  };
  for (const Case& c : cases) {
    float value = -3.0f;
    EXPECT_EQ(readFloatText(c.text, &value), c.outcome) << c.text;
    EXPECT_EQ(value, c.outcome == NumberText::Ok ? c.value : -3.0f) << c.text;
  }
  // NaN is checked apart from the table because NaN never compares equal, so EXPECT_EQ could not
  // match it.
  float value = 0.0f;
  EXPECT_EQ(readFloatText("nan", &value), NumberText::Ok);
  EXPECT_TRUE(std::isnan(value));
}
