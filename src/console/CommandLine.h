#pragma once

#include <cstdint>

// Reads the command line into the run settings and parameterList. Returns 0 when
// every argument was taken, otherwise the position at which reading stopped
// (argc when a value is missing after the last argument). A joined argument
// such as -o=out.nii is cut at its first '=' in place.
int scan_parameters_local(int argc, char** argv);

// Reads an integer the way "%i" does: optional white space and sign, then
// decimal, hexadecimal after "0x" or octal after a leading 0; text after the
// number is ignored. False when the text does not begin with such a number or
// the value does not fit 32 bits.
bool readNumberOption(const char* text, int32_t* value);
