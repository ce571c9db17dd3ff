#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The loaders read files by name: each fuzz input is written to a file of the
// given name in a folder of the process's own, emptied before each input and
// removed when the process ends.
std::string writeFuzzInput(const char* name, const uint8_t* data, size_t size);
