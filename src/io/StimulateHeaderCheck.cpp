// Stimulate headers (.spr): "key: value" lines. Without stimFileName the voxels
// lie in the .sdt file of the same name; with it, ITK's reader opens the name
// given, in the header's folder when the name has no folder part of its own and
// as it is (from the working folder) otherwise.

#include "io/FormatHeaderChecks.h"
#include "io/HeaderFileAccess.h"

namespace headercheck {

namespace {

constexpr size_t kLongestHeader = 1 << 20;

} // namespace

std::string checkStimulateHeader(const std::string& file) {
  const std::string text = readBytes(file, 0, kLongestHeader);
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    // The reader takes any line that holds the key, and the rest after its colon.
    if (line.find("stimFileName") == std::string::npos || line.find(':') == std::string::npos)
      continue;
    const std::string name = trimmed(line.substr(line.find(':') + 1));
    if (name.empty())
      continue; // the reader finds no file by an empty name
    const std::string folder = folderOf(file).empty() ? "/" : folderOf(file);
    const std::string opened = name.find('/') == std::string::npos ? folder + name : name;
    const std::string refusal = dataFileReason(file, name, opened);
    if (!refusal.empty())
      return refusal;
  }
  return std::string();
}

} // namespace headercheck
