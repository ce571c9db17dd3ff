// NRRD headers: "field: value" lines after the NRRD000x magic, up to an empty
// line, after which the voxels follow unless a data file is named. ITK's NRRD
// library checks the length of what it reads itself; what it does not do is look
// before it allocates, so a short header can make it reserve and fill gigabytes.

#include "io/FormatHeaderChecks.h"
#include "io/HeaderFileAccess.h"

#include <cstdint>
#include <map>
#include <vector>

namespace headercheck {

namespace {

constexpr size_t kLongestHeader = 1 << 20;

unsigned typeBytes(const std::string& type) {
  static const std::map<std::string, unsigned> sizes = {
      {"signed char", 1},
      {"int8", 1},
      {"int8_t", 1},
      {"uchar", 1},
      {"unsigned char", 1},
      {"uint8", 1},
      {"uint8_t", 1},
      {"short", 2},
      {"short int", 2},
      {"signed short", 2},
      {"signed short int", 2},
      {"int16", 2},
      {"int16_t", 2},
      {"ushort", 2},
      {"unsigned short", 2},
      {"unsigned short int", 2},
      {"uint16", 2},
      {"uint16_t", 2},
      {"int", 4},
      {"signed int", 4},
      {"int32", 4},
      {"int32_t", 4},
      {"uint", 4},
      {"unsigned int", 4},
      {"uint32", 4},
      {"uint32_t", 4},
      {"longlong", 8},
      {"long long", 8},
      {"long long int", 8},
      {"signed long long", 8},
      {"signed long long int", 8},
      {"int64", 8},
      {"int64_t", 8},
      {"ulonglong", 8},
      {"unsigned long long", 8},
      {"unsigned long long int", 8},
      {"uint64", 8},
      {"uint64_t", 8},
      {"float", 4},
      {"double", 8},
  };
  const auto found = sizes.find(type);
  return found == sizes.end() ? 0 : found->second;
}

} // namespace

std::string checkNrrdHeader(const std::string& file) {
  const std::string text = readBytes(file, 0, kLongestHeader);
  if (text.compare(0, 7, "NRRD000") != 0)
    return std::string();
  std::map<std::string, std::string> fields;
  size_t at = text.find('\n');
  bool ended = false;
  while (at != std::string::npos && at < text.size()) {
    ++at;
    size_t lineEnd = text.find('\n', at);
    if (lineEnd == std::string::npos)
      lineEnd = text.size();
    std::string line = trimmed(text.substr(at, lineEnd - at));
    at = lineEnd;
    if (line.empty()) {
      ended = true;
      ++at;
      break;
    }
    if (line[0] == '#')
      continue;
    const size_t colon = line.find(": ");
    if (colon == std::string::npos || line.compare(colon, 3, ":=") == 0)
      continue;
    fields[line.substr(0, colon)] = trimmed(line.substr(colon + 2));
  }
  const uint64_t dataStart = ended ? at : text.size();
  const auto field = [&](const char* key, const char* other = nullptr) {
    auto found = fields.find(key);
    if (found == fields.end() && other != nullptr)
      found = fields.find(other);
    return found == fields.end() ? std::string() : found->second;
  };

  int64_t dimensions = 0;
  if (!readInteger(field("dimension"), dimensions) || dimensions < 1 || dimensions > 16)
    return std::string(); // the library refuses it
  const std::vector<std::string> sizes = words(field("sizes"));
  if (sizes.size() != static_cast<size_t>(dimensions))
    return std::string();
  uint64_t values = 1;
  for (const std::string& word : sizes) {
    int64_t size = 0;
    if (!readInteger(word, size) || size < 1)
      return "sizes holds " + word + ", not a size of at least 1";
    if (!multiplyInto(values, static_cast<uint64_t>(size)))
      return "the image size does not fit 64 bits";
  }
  const unsigned bytes = typeBytes(field("type"));
  if (bytes == 0)
    return std::string();
  uint64_t announced = values;
  if (!multiplyInto(announced, bytes))
    return "the image size does not fit 64 bits";

  // One data file, in the header's folder unless its path is absolute; lists and
  // numbered series are left to the library, which opens each before reading it.
  std::string voxels = file;
  uint64_t start = dataStart;
  const std::string dataFile = field("data file", "datafile");
  if (!dataFile.empty()) {
    if (dataFile.find(' ') != std::string::npos || dataFile.rfind("LIST", 0) == 0)
      return std::string();
    voxels = dataFile[0] == '/' ? dataFile : folderOf(file) + dataFile;
    start = 0;
  } else if (!ended) {
    return std::string();
  }
  const auto fileSize = regularFileSize(voxels);
  if (!fileSize)
    return "the voxel file " + voxels + " is missing or not a regular file";
  const uint64_t present = *fileSize > start ? *fileSize - start : 0;

  const std::string encoding = field("encoding");
  int64_t byteSkip = 0;
  readInteger(field("byte skip", "byteskip"), byteSkip);
  if (encoding == "raw") {
    if (byteSkip == -1)
      return *fileSize < announced ? shortDataReason(announced, *fileSize) : std::string();
    const uint64_t skip = byteSkip > 0 ? static_cast<uint64_t>(byteSkip) : 0;
    const uint64_t available = present > skip ? present - skip : 0;
    return available < announced ? shortDataReason(announced, available) : std::string();
  }
  if (encoding == "gz" || encoding == "gzip")
    return compressedCanHold(present, announced) ? std::string()
                                                 : implausibleCompressionReason(announced, present);
  // Text takes at least two characters a value ("0 "), hexadecimal two a byte.
  uint64_t textBytes = 0;
  if (encoding == "txt" || encoding == "text" || encoding == "ascii")
    textBytes = values > UINT64_MAX / 2 ? UINT64_MAX : 2 * values - 1;
  else if (encoding == "hex")
    textBytes = announced > UINT64_MAX / 2 ? UINT64_MAX : 2 * announced;
  if (textBytes > present)
    return "its header announces " + std::to_string(values) +
           " voxel values, more than the file's " + std::to_string(present) +
           " bytes of text can hold";
  return std::string();
}

} // namespace headercheck
