#pragma once

#include <cstdint>
#include <string>

// The default of a parameter spec string such as "i;128;0;255": the field after
// the first ';', "0" when there is no ';'.
std::string specDefault(const std::string& spec);

enum class NumberText { Ok, NotANumber, OutOfRange };

// Base-10 integer: leading white space, optional sign, digits; what follows the
// digits is ignored ("2.9" reads 2, "0x10" reads 0).
NumberText readIntegerText(const std::string& text, int32_t* value);

// Floating-point number in any form strtof takes (decimal, hexadecimal, inf,
// nan); what follows the number is ignored ("1e3x" reads 1000). Values that
// overflow or underflow single precision are out of range.
NumberText readFloatText(const std::string& text, float* value);
