#pragma once

// What the header checks need to know about the files an image header names:
// their size, a few bytes of them, and how much data a compressed stream holds.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace headercheck {

// The size of a regular file (symbolic links followed); none for a missing
// file, a folder or a device.
std::optional<uint64_t> regularFileSize(const std::string& path);

// Up to `count` bytes of the file from `offset`; fewer where the file ends.
std::string readBytes(const std::string& path, uint64_t offset, size_t count);

// The first `count` bytes that zlib's gzread yields from the file (see below).
std::string gzipReadBytes(const std::string& path, size_t count);

// Deflate cannot expand data by more than 1032:1, so a compressed stream of
// `compressed` bytes that is said to hold `announced` bytes is impossible when
// this is false.
bool compressedCanHold(uint64_t compressed, uint64_t announced);

// How many bytes zlib's gzread yields from the file (a gzip file, several
// members, or plain data read as it is), counting no further than `enough`:
// the result is min(actual length, enough). Nothing is kept.
uint64_t gzipReadableLength(const std::string& path, uint64_t enough);

// How many bytes one zlib or gzip stream of `compressed` bytes at `offset`
// inflates to, counting no further than `enough`.
uint64_t inflatedLength(const std::string& path, uint64_t offset, uint64_t compressed,
                        uint64_t enough);

// How many numbers, in a row, the text from `offset` begins with (tokens
// separated by white space, each a decimal number as C++ streams read them),
// counting no further than `enough`.
uint64_t leadingNumberCount(const std::string& path, uint64_t offset, uint64_t enough);

// total *= factor; false when the product does not fit 64 bits.
bool multiplyInto(uint64_t& total, uint64_t factor);

// The folder part of a path including its final '/', or "" for a bare name.
std::string folderOf(const std::string& path);

// Case-insensitive test of a file name's ending.
bool endsWithNoCase(const std::string& text, const std::string& ending);

// The white-space separated words of a text.
std::vector<std::string> words(const std::string& text);

// The text without white space (line ends included) at either end.
std::string trimmed(const std::string& text);

// Whole-token number readers: the text, after surrounding white space, must be
// exactly one decimal number.
bool readInteger(const std::string& text, int64_t& value);
bool readReal(const std::string& text, double& value);

// The largest magnitude accepted for a spacing, origin or direction value. No
// real image comes near it, and every product with a voxel index stays far
// from overflow, in single as in double precision.
constexpr double kLargestGeometryValue = 1e12;
bool plausibleGeometry(double value);

} // namespace headercheck
