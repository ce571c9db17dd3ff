// Bio-Rad PIC files (.pic): a header of 76 bytes (little-endian), the voxels, then
// perhaps notes. ITK's reader, given a file shorter than the header, goes on reading
// a stream that has ended, for ever; given a header that announces more voxels than
// the file holds, it takes the memory for them first.

#include "io/FormatHeaderChecks.h"
#include "io/HeaderFileAccess.h"

namespace headercheck {

namespace {

constexpr uint64_t kHeaderBytes = 76;

} // namespace

std::string checkBioRadHeader(const std::string& file) {
  const auto fileSize = regularFileSize(file);
  if (!fileSize)
    return std::string();
  const std::string header = readBytes(file, 0, kHeaderBytes);
  if (header.size() < kHeaderBytes)
    return "its Bio-Rad header holds " + std::to_string(header.size()) + " of its " +
           std::to_string(kHeaderBytes) + " bytes";
  const char* const axes[] = {"nx", "ny", "npic"};
  uint64_t announced = signedLittleEndianAt(header, 14, 2) == 1 ? 1 : 2; // byte_format
  for (size_t k = 0; k < 3; ++k) {
    const int64_t size = signedLittleEndianAt(header, 2 * k, 2);
    if (size < 1)
      return std::string("its ") + axes[k] + " is " + std::to_string(size) +
             ", not a size of at least 1";
    multiplyInto(announced, static_cast<uint64_t>(size));
  }
  const uint64_t present = *fileSize - kHeaderBytes;
  return present < announced ? shortDataReason(announced, present) : std::string();
}

} // namespace headercheck
