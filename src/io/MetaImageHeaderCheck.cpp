// MetaImage headers, read as ITK's MetaIO reads them: "Key = Value" lines up to
// ElementDataFile, whose line ends the header; the voxels follow it (LOCAL) or
// lie in the files it names.

#include "io/FormatHeaderChecks.h"
#include "io/HeaderFileAccess.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

namespace headercheck {

namespace {

// A header longer than this is no MetaImage header.
constexpr size_t kLongestHeader = 1 << 20;
// MetaIO's field names hold 254 characters and the terminating zero.
constexpr size_t kLongestKey = 255;

// MetaIO's numeric element types and their sizes in bytes. Its other types
// (MET_STRING, MET_ASCII_CHAR, MET_OTHER, ...) are no voxel types: reading them
// overruns MetaIO's buffer.
unsigned elementBytes(const std::string& type) {
  static const std::map<std::string, unsigned> sizes = {
      {"MET_CHAR", 1},
      {"MET_UCHAR", 1},
      {"MET_SHORT", 2},
      {"MET_USHORT", 2},
      {"MET_INT", 4},
      {"MET_UINT", 4},
      {"MET_LONG", 4},
      {"MET_ULONG", 4},
      {"MET_LONG_LONG", 8},
      {"MET_ULONG_LONG", 8},
      {"MET_FLOAT", 4},
      {"MET_DOUBLE", 8},
      {"MET_CHAR_ARRAY", 1},
      {"MET_UCHAR_ARRAY", 1},
      {"MET_SHORT_ARRAY", 2},
      {"MET_USHORT_ARRAY", 2},
      {"MET_INT_ARRAY", 4},
      {"MET_UINT_ARRAY", 4},
      {"MET_LONG_ARRAY", 4},
      {"MET_ULONG_ARRAY", 4},
      {"MET_LONG_LONG_ARRAY", 8},
      {"MET_ULONG_LONG_ARRAY", 8},
      {"MET_FLOAT_ARRAY", 4},
      {"MET_DOUBLE_ARRAY", 8},
  };
  const auto found = sizes.find(type);
  return found == sizes.end() ? 0 : found->second;
}

// Fields whose number of values is NDims or NDims squared: MetaIO reads them
// only after NDims.
const char* const kGeometryKeys[] = {"ElementSpacing", "ElementSize", "Offset",
                                     "Position",       "Origin",      "TransformMatrix",
                                     "Rotation",       "Orientation", "CenterOfRotation"};

bool isTrue(const std::string& value) {
  return !value.empty() && (value[0] == 'T' || value[0] == 't' || value[0] == '1');
}

struct MetaHeader {
  std::map<std::string, std::string> fields;
  uint64_t end = 0; // the offset just past the ElementDataFile line
  bool complete = false;
};

std::string readMetaHeader(const std::string& file, MetaHeader& header) {
  const std::string text = readBytes(file, 0, kLongestHeader);
  size_t at = 0;
  while (at < text.size()) {
    size_t lineEnd = text.find('\n', at);
    const bool last = lineEnd == std::string::npos;
    if (last)
      lineEnd = text.size();
    std::string line = text.substr(at, lineEnd - at);
    at = last ? lineEnd : lineEnd + 1;
    // MetaIO takes "Key = Value" and "Key : Value" alike.
    const size_t equals = line.find_first_of("=:");
    // MetaIO copies every key it reads into a field name of 255 bytes, unchecked.
    if (trimmed(line.substr(0, equals)).size() >= kLongestKey)
      return "the header holds a key of more than " + std::to_string(kLongestKey - 1) +
             " characters";
    if (equals == std::string::npos)
      continue;
    const std::vector<std::string> keyWords = words(line.substr(0, equals));
    if (keyWords.size() != 1)
      continue;
    const std::string& key = keyWords[0];
    const std::string value = trimmed(line.substr(equals + 1));
    if (header.fields.count(key) != 0)
      return "the header names " + visible(key) + " twice";
    bool dependsOnDimensions = key == "DimSize";
    for (const char* geometry : kGeometryKeys)
      dependsOnDimensions = dependsOnDimensions || key == geometry;
    if (dependsOnDimensions && header.fields.count("NDims") == 0)
      return visible(key) + " comes before NDims";
    header.fields[key] = value;
    if (key == "ElementDataFile") {
      header.end = at;
      header.complete = true;
      break;
    }
  }
  return std::string();
}

// MetaIO's words of a value: split at blanks only.
std::vector<std::string> blankSeparated(const std::string& text) {
  std::vector<std::string> parts;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find(' ', at), text.size());
    if (end > at)
      parts.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

// The lines after the header as MetaIO reads the names of a list from them: each
// ends at '\n' (a last line without it is not read), loses the white space at its
// end and keeps that at its start. At most `most` of them.
std::vector<std::string> listLines(const std::string& text, size_t most) {
  std::vector<std::string> lines;
  for (size_t at = 0; lines.size() < most;) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos)
      break;
    size_t kept = end;
    while (kept > at && std::isspace(static_cast<unsigned char>(text[kept - 1])))
      --kept;
    lines.push_back(text.substr(at, kept - at));
    at = end + 1;
  }
  return lines;
}

struct DataFiles {
  std::vector<std::string> names; // the files MetaIO opens, in order
  uint64_t partValues = 0;        // the voxel values each of several files gives
  size_t parts = 1;               // how many files it reads them from
  bool local = false;
};

// The files ElementDataFile names, as MetaIO tells them apart: LOCAL (the whole
// value), then "LIST [d]" (any value that begins with LIST) with one name on each
// line after the header, each file holding d of the image's dimensions, then any
// value holding a '%' as a pattern with its first, last and step numbers (a pattern
// without a valid range would have it loop for ever), else the whole value as one
// name. Every name that MetaIO opens must keep to the rule of data files, MetaIO
// opening it in the header's folder.
std::string dataFiles(const std::string& file, const MetaHeader& header,
                      const std::vector<uint64_t>& sizes, DataFiles& data) {
  const std::string value = header.fields.at("ElementDataFile");
  if (words(value).empty())
    return "ElementDataFile names no file";
  if (value == "LOCAL" || value == "Local" || value == "local") {
    data.local = true;
    data.names.push_back(file);
    return std::string();
  }
  const std::vector<std::string> parts = blankSeparated(value);
  std::vector<std::string> names;
  // The files hold the image's first `fileDimensions` axes each, one file for each
  // step along the others.
  size_t fileDimensions = sizes.size() - 1;
  if (value.compare(0, 4, "LIST") == 0) {
    if (parts.size() > 1) {
      // MetaIO reads the dimension as (int) atof ("2D" is 2); 0 and more than NDims
      // stand for NDims - 1. With NDims itself it reads nothing, with a negative one
      // (or one beyond int) past the image.
      const double stated = std::strtod(parts[1].c_str(), nullptr);
      const double most = static_cast<double>(sizes.size());
      if (stated >= 1.0 && stated < most)
        fileDimensions = static_cast<size_t>(stated);
      else if (!(std::fabs(stated) < 1.0 || (stated >= most + 1.0 && stated < 2147483648.0)))
        return "ElementDataFile " + visible(value) +
               " does not name files of fewer dimensions than the image's " +
               std::to_string(sizes.size());
    }
    data.parts = 1;
    for (size_t axis = fileDimensions; axis < sizes.size(); ++axis)
      data.parts *= static_cast<size_t>(sizes[axis]);
    names = listLines(readBytes(file, header.end, kLongestHeader), data.parts);
  } else if (value.find('%') != std::string::npos) {
    const std::string failed =
        parts.size() != 4 ? "range"
                          : numberedNames(parts[0], parts[1], parts[2], parts[3], 100001, names);
    if (failed == "range")
      return "the ElementDataFile pattern has no valid range of numbers";
    if (failed == "pattern")
      return "the ElementDataFile pattern is not a name with one %d";
    // MetaIO reads one file for each slice and opens no more.
    data.parts = static_cast<size_t>(sizes.back());
    if (names.size() > data.parts)
      names.resize(data.parts);
  } else {
    names.push_back(value);
  }
  if (names.empty())
    return "ElementDataFile names no file";
  data.partValues = 1;
  for (size_t axis = 0; axis < fileDimensions; ++axis)
    data.partValues *= sizes[axis];
  for (const std::string& name : names) {
    if (name.empty())
      return "its ElementDataFile list holds an empty line";
    data.names.push_back(folderOf(file) + name);
    const std::string refusal = dataFileReason(file, name, data.names.back());
    if (!refusal.empty())
      return refusal;
  }
  return std::string();
}

} // namespace

std::string checkMetaImageHeader(const std::string& file) {
  MetaHeader header;
  std::string refusal = readMetaHeader(file, header);
  if (!refusal.empty())
    return refusal;
  // MetaIO refuses such a header too, but only after it has read its NDims.
  if (!header.complete)
    return "the header names no ElementDataFile";

  const auto field = [&](const char* key) {
    const auto found = header.fields.find(key);
    return found == header.fields.end() ? std::string() : found->second;
  };
  int64_t dimensions = 0;
  if (!readInteger(field("NDims"), dimensions) || dimensions < 1 || dimensions > 3)
    return "NDims is " +
           (field("NDims").empty() ? std::string("missing") : visible(field("NDims"))) +
           ", not 1, 2 or 3";
  const std::vector<std::string> sizes = words(field("DimSize"));
  if (sizes.size() < static_cast<size_t>(dimensions))
    return "DimSize does not give " + std::to_string(dimensions) + " sizes";
  uint64_t values = 1;
  std::vector<uint64_t> axes;
  for (int64_t axis = 0; axis < dimensions; ++axis) {
    int64_t size = 0;
    if (!readInteger(sizes[axis], size) || size < 1)
      return "DimSize holds " + visible(sizes[axis]) + ", not a size of at least 1";
    if (!multiplyInto(values, static_cast<uint64_t>(size)))
      return "the image size does not fit 64 bits";
    axes.push_back(static_cast<uint64_t>(size));
  }
  int64_t channels = 1;
  if (!field("ElementNumberOfChannels").empty() &&
      (!readInteger(field("ElementNumberOfChannels"), channels) || channels < 1))
    return "ElementNumberOfChannels is not a count of at least 1";
  if (!multiplyInto(values, static_cast<uint64_t>(channels)))
    return "the image size does not fit 64 bits";
  const unsigned bytes = elementBytes(field("ElementType"));
  if (bytes == 0)
    return "ElementType " + visible(field("ElementType")) + " is not a numeric voxel type";
  uint64_t announced = values;
  if (!multiplyInto(announced, bytes))
    return "the image size does not fit 64 bits";

  for (const char* key : kGeometryKeys) {
    for (const std::string& word : words(field(key))) {
      double value = 0.0;
      if (!readReal(word, value) || !plausibleGeometry(value))
        return std::string(key) + " holds " + visible(word) +
               ", not a finite number of plausible size";
    }
  }

  DataFiles data;
  refusal = dataFiles(file, header, axes, data);
  if (!refusal.empty())
    return refusal;
  const bool compressed = isTrue(field("CompressedData"));
  const bool binary = field("BinaryData").empty() || isTrue(field("BinaryData"));
  // Where the voxels start in each file: after the header (LOCAL), at HeaderSize, or
  // at the end for -1.
  int64_t headerSize = 0;
  const std::string headerSizeText = visible(trimmed(field("HeaderSize")));
  if (!headerSizeText.empty() && (!readInteger(headerSizeText, headerSize) || headerSize < -1))
    return "HeaderSize is " + headerSizeText + ", not a byte count (or -1)";
  const auto sizeOf = [&](const std::string& name, uint64_t& size) {
    const auto found = regularFileSize(name);
    if (!found)
      return "the voxel file " + visible(name) + " is missing or not a regular file";
    size = *found;
    if (headerSize > 0 && static_cast<uint64_t>(headerSize) > size)
      return "HeaderSize is " + headerSizeText + " bytes, the " +
             (data.local ? "file" : "voxel file") + " holds " + std::to_string(size);
    return std::string();
  };

  if (data.parts > 1) {
    // MetaIO reads one part from each file, as many files as there are parts.
    if (compressed)
      return "compressed voxel data in several files is not read";
    const uint64_t partValues = data.partValues * static_cast<uint64_t>(channels);
    const uint64_t partBytes = partValues * bytes;
    uint64_t present = 0, numbers = 0;
    for (const std::string& name : data.names) {
      uint64_t size = 0;
      refusal = sizeOf(name, size);
      if (!refusal.empty())
        return refusal;
      const uint64_t from = headerSize > 0 ? static_cast<uint64_t>(headerSize) : 0;
      if (binary)
        present += std::min(size - from, partBytes);
      else
        numbers += leadingNumberCount(name, from, partValues);
    }
    if (!binary)
      return numbers < values ? "its voxel files hold " + std::to_string(numbers) + " of the " +
                                    std::to_string(values) + " voxel values its header announces"
                              : std::string();
    return present < announced ? shortDataReason(announced, present) : std::string();
  }

  const std::string& voxels = data.names[0];
  uint64_t fileSize = 0;
  refusal = sizeOf(voxels, fileSize);
  if (!refusal.empty())
    return refusal;
  uint64_t start = data.local ? header.end : 0;
  if (headerSize > 0)
    start = static_cast<uint64_t>(headerSize);
  const uint64_t present = fileSize > start ? fileSize - start : 0;

  if (!binary) {
    const uint64_t numbers = leadingNumberCount(voxels, start, values);
    return numbers < values ? "the file holds " + std::to_string(numbers) + " of the " +
                                  std::to_string(values) + " voxel values its header announces"
                            : std::string();
  }
  if (!compressed) {
    if (headerSize == -1) // the voxels are the last bytes of the file
      return fileSize < announced ? shortDataReason(announced, fileSize) : std::string();
    return present < announced ? shortDataReason(announced, present) : std::string();
  }
  uint64_t compressedBytes = present;
  // MetaIO reads the size as a real number and allocates that many bytes.
  const std::string statedText = field("CompressedDataSize");
  double stated = 0.0;
  if (!statedText.empty() &&
      (!readReal(statedText, stated) || stated < 1.0 || stated != std::floor(stated)))
    return "CompressedDataSize is " + visible(statedText) +
           ", not a whole number of bytes of at least 1";
  // Without the size MetaIO fails to inflate data that follows the header, and
  // hands on a buffer it never filled.
  if (data.local && statedText.empty())
    return "compressed voxel data after the header needs its CompressedDataSize";
  if (!statedText.empty()) {
    if (stated > static_cast<double>(present))
      return "CompressedDataSize is " + visible(statedText) + " bytes, the file holds " +
             std::to_string(present);
    compressedBytes = static_cast<uint64_t>(stated);
  }
  if (!compressedCanHold(compressedBytes, announced))
    return implausibleCompressionReason(announced, compressedBytes);
  const uint64_t inflated = inflatedLength(voxels, start, compressedBytes, announced);
  return inflated < announced ? shortDataReason(announced, inflated) : std::string();
}

} // namespace headercheck
