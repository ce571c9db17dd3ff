#pragma once

#include <cstddef>
#include <string>

// Info texts, verbose lines and tree files print floating-point values with six
// significant digits and no trailing zeros (printf's %g, which is also an
// ostream's default notation): 1.0 prints as 1, 1234567 as 1.23457e+06.
std::string formatNumber(double value);

// The same text written to a buffer of at least numberTextCapacity characters,
// without a terminating zero; returns the end of the text. For writers of large files.
constexpr std::size_t numberTextCapacity = 32;
char* formatNumber(double value, char* text);
