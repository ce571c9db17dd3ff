#pragma once

// What the header checks need to know about the files an image header names:
// their size, a few bytes of them, and how much data a compressed stream holds.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace headercheck {

// The size of a regular file (symbolic links followed); none for a missing
// file, a folder or a device.
std::optional<uint64_t> regularFileSize(const std::string& path);

// A name or value taken from a file, as a reason quotes it: a NUL, a line end or
// another control character is shown as \0, \t, \n, \r or \xNN, so that nothing in
// the file cuts the reason short or breaks its line.
std::string visible(const std::string& text);

// The reason a header is refused whose voxel file `name` lies outside its folder.
std::string outsideReason(const std::string& name);

// The rule for a data file that a header names: `name`, as the header gives it,
// must be a relative path without a ".." component, and `opened`, the path the
// reader opens for it, must lead (symbolic links followed) to a regular file in
// the header's folder or below it. Returns "" when the rule holds, otherwise the
// reason the header is refused.
std::string dataFileReason(const std::string& header, const std::string& name,
                           const std::string& opened);

// The same rule for the other file of a pair that a format finds by its own layout, beside
// `file` (the file named), not by a name in a header: `name`, a file name beside `file`,
// must lead to a regular file in the folder of `file` or below it. `header` says that the
// other file is the pair's header (the .hdr of an Analyze .img); otherwise it holds the
// voxels, and the reason is dataFileReason's.
std::string partnerFileReason(const std::string& file, const std::string& name, bool header);

// Up to `count` bytes of the file from `offset`; fewer where the file ends.
std::string readBytes(const std::string& path, uint64_t offset, size_t count);

// The `count` bytes (at most 8) of `bytes` from `at`, which must hold them, as a
// little-endian unsigned or two's-complement signed number.
uint64_t littleEndianAt(const std::string& bytes, size_t at, size_t count);
int64_t signedLittleEndianAt(const std::string& bytes, size_t at, size_t count);

// Receives, in order, the bytes that a counting pass reads: `offset` is the place
// of the first of them in the data the pass counts.
using ByteSink = std::function<void(uint64_t offset, const unsigned char* bytes, size_t count)>;

// The first `count` bytes that zlib's gzread yields from the file (see below).
std::string gzipReadBytes(const std::string& path, size_t count);

// Deflate cannot expand data by more than 1032:1, so a compressed stream of
// `compressed` bytes that is said to hold `announced` bytes is impossible when
// this is false.
bool compressedCanHold(uint64_t compressed, uint64_t announced);

// How many bytes zlib's gzread yields from the file from `offset` on (a gzip
// file, several members, or plain data read as it is), counting no further than
// `enough`: the result is min(actual length, enough). Nothing is kept.
uint64_t gzipReadableLength(const std::string& path, uint64_t enough,
                            const ByteSink& sink = nullptr, uint64_t offset = 0);

// Hands `count` bytes of the file from `offset` (fewer where it ends) to the sink,
// block by block; returns how many there were.
uint64_t readRange(const std::string& path, uint64_t offset, uint64_t count, const ByteSink& sink);

// How many bytes one zlib or gzip stream of `compressed` bytes at `offset`
// inflates to, counting no further than `enough`.
uint64_t inflatedLength(const std::string& path, uint64_t offset, uint64_t compressed,
                        uint64_t enough);

// How many numbers, in a row, the text from `offset` begins with (tokens
// separated by white space, each a decimal number as C++ streams read them),
// counting no further than `enough`.
uint64_t leadingNumberCount(const std::string& path, uint64_t offset, uint64_t enough);

// Looks for NaN and infinite IEEE floats of `width` bytes (4 or 8), stored in
// the native byte order or `swapped`, among the bytes [begin, end) of the data
// handed to `take` in order (as a ByteSink gets them).
class NonFiniteScan {
public:
  NonFiniteScan(uint64_t begin, uint64_t end, unsigned width, bool swapped)
      : begin(begin), end(end), bytes(width), swapped(swapped) {}
  void take(uint64_t offset, const unsigned char* bytes, size_t count);
  ByteSink sink() {
    return [this](uint64_t offset, const unsigned char* bytes, size_t count) {
      take(offset, bytes, count);
    };
  }
  bool found() const { return nonFinite; }

private:
  uint64_t begin, end;
  unsigned bytes;
  bool swapped;
  unsigned char carry[8] = {};
  unsigned carried = 0;
  bool nonFinite = false;
};

// The name a pattern such as "slice%03d.raw" gives for a number. Only one %d or
// %i (with an optional zero flag and width) is accepted: the pattern comes from
// the file and is never handed to printf as it is.
bool numberedName(const std::string& pattern, int64_t number, std::string& name);

// The names of a numbered series of data files: `pattern` (see numberedName) for the
// numbers from `first` to `last` by `step`, given as text. At most `most` names; the bounds
// keep every number of the series far from overflow. Empty text when the names are in
// `names`, else "range" when the numbers give no valid series, "pattern" when the pattern
// is not a name with one %d.
std::string numberedNames(const std::string& pattern, const std::string& first,
                          const std::string& last, const std::string& step, size_t most,
                          std::vector<std::string>& names);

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
