// NRRD headers: "field: value" lines after the NRRD000x magic, up to an empty
// line, after which the voxels follow unless data files are named. Lines end as
// Teem ends them, at "\n", "\r" or "\r\n". Teem reads field names and the values of
// its enumerations without regard to letter case, and so does this. ITK's NRRD
// library checks the length of what it reads itself; what it does not do is look
// before it allocates, so a short header can make it reserve and fill gigabytes,
// and it reads data marked as compressed that is not as it is.

#include "io/FormatHeaderChecks.h"
#include "io/HeaderFileAccess.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace headercheck {

namespace {

// A field line longer than this is kept only in part: no field that the check
// reads comes near it.
constexpr size_t kLongestKeptLine = 1 << 16;
// More data file names than this are not looked at one by one.
constexpr size_t kMostDataFiles = 1 << 20;

// Lower case, runs of white space as one space: Teem's way of matching names.
std::string folded(const std::string& text) {
  std::string out;
  for (const std::string& word : words(text)) {
    if (!out.empty())
      out += ' ';
    for (char c : word)
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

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
  const auto found = sizes.find(folded(type));
  return found == sizes.end() ? 0 : found->second;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// One line of the file as Teem reads it: it ends at "\n", at "\r" or at "\r\n", and a
// last line without its end is no line. At most kLongestKeptLine bytes of it are
// kept; false at the end of the file.
bool readLine(std::FILE* file, std::string& line, uint64_t& offset) {
  line.clear();
  for (int c = std::getc(file); c != EOF; c = std::getc(file)) {
    ++offset;
    if (c == '\n')
      return true;
    if (c == '\r') {
      const int next = std::getc(file);
      if (next == '\n')
        ++offset;
      else if (next != EOF)
        std::ungetc(next, file);
      return true;
    }
    if (line.size() < kLongestKeptLine)
      line.push_back(static_cast<char>(c));
  }
  return false;
}

// The three forms of "data file", told apart in Teem's order: a "%d" (digits may
// stand between, "%%" is a plain '%') makes a pattern; else a value that begins
// with LIST is a list, whatever follows; else the value is one file name.
enum class DataFileForm { one, list, pattern };

DataFileForm dataFileForm(const std::string& value) {
  for (size_t at = value.find('%'); at != std::string::npos && at + 1 < value.size();
       at = value.find('%', at + 2)) {
    if (value[at + 1] == '%')
      continue;
    size_t k = at + 1;
    while (k < value.size() && std::isdigit(static_cast<unsigned char>(value[k])))
      ++k;
    if (k < value.size() && value[k] == 'd')
      return DataFileForm::pattern;
    break;
  }
  return value.compare(0, 4, "LIST") == 0 ? DataFileForm::list : DataFileForm::one;
}

struct NrrdHeader {
  // By name folded, spaces taken out; each value from its first character that is
  // no blank or tab to the end of its line, as Teem takes it.
  std::map<std::string, std::string> fields;
  std::vector<std::string> listedFiles; // the lines after "data file: LIST", as they are
  uint64_t dataStart = 0;               // just past the empty line
  bool ended = false;
};

bool readNrrdHeader(const std::string& file, NrrdHeader& header) {
  std::unique_ptr<std::FILE, FileCloser> in(std::fopen(file.c_str(), "rb"));
  std::string line;
  uint64_t offset = 0;
  if (!in || !readLine(in.get(), line, offset) || line.compare(0, 7, "NRRD000") != 0)
    return false;
  bool listing = false;
  while (readLine(in.get(), line, offset)) {
    if (listing) {
      // Every line is a name, an empty one too.
      if (header.listedFiles.size() < kMostDataFiles)
        header.listedFiles.push_back(line);
      continue;
    }
    if (line.empty()) {
      header.ended = true;
      break;
    }
    if (line[0] == '#')
      continue;
    const size_t colon = line.find(": ");
    if (colon == std::string::npos || line.find(":=") < colon)
      continue; // a key/value pair
    std::string name;
    for (char c : folded(line.substr(0, colon)))
      if (c != ' ')
        name += c;
    const size_t value = line.find_first_not_of(" \t", colon + 2);
    header.fields[name] = value == std::string::npos ? std::string() : line.substr(value);
    // The names of a list follow its field to the end of the file.
    listing = name == "datafile" && dataFileForm(header.fields[name]) == DataFileForm::list;
  }
  header.dataStart = offset;
  return true;
}

// The files "data file" names: one, a LIST, or a pattern with its first, last and
// step numbers (and an optional sub-dimension); Teem opens each in the header's
// folder, under exactly the name given (blanks at its end included).
std::string dataFiles(const std::string& file, const NrrdHeader& header, const std::string& value,
                      std::vector<std::string>& files) {
  std::vector<std::string> names;
  if (words(value).empty())
    return std::string(); // the library refuses it
  const DataFileForm form = dataFileForm(value);
  if (form == DataFileForm::list) {
    names = header.listedFiles;
  } else if (form == DataFileForm::pattern) {
    // The pattern ends at the first blank or tab; the numbers follow.
    const size_t end = value.find_first_of(" \t");
    const std::vector<std::string> numbers =
        words(end == std::string::npos ? std::string() : value.substr(end));
    const std::string failed = numbers.size() < 3
                                   ? "range"
                                   : numberedNames(value.substr(0, end), numbers[0], numbers[1],
                                                   numbers[2], kMostDataFiles, names);
    if (failed == "range")
      return "the data file pattern has no valid range of numbers";
    if (failed == "pattern")
      return "the data file pattern is not a name with one %d";
  } else {
    names.push_back(value);
  }
  if (names.empty())
    return "its data file list names no file";
  for (const std::string& name : names) {
    if (name.empty())
      return "its data file list holds an empty line";
    files.push_back(folderOf(file) + name);
    const std::string refusal = dataFileReason(file, name, files.back());
    if (!refusal.empty())
      return refusal;
  }
  return std::string();
}

// Where the data of a file starts once `lines` lines, as Teem reads them, are
// skipped from `offset`; UINT64_MAX when the file holds fewer.
uint64_t afterLines(const std::string& path, uint64_t offset, uint64_t lines) {
  if (lines == 0)
    return offset;
  std::unique_ptr<std::FILE, FileCloser> in(std::fopen(path.c_str(), "rb"));
  if (!in || fseeko(in.get(), static_cast<off_t>(offset), SEEK_SET) != 0)
    return UINT64_MAX;
  std::string line;
  uint64_t at = offset;
  for (uint64_t k = 0; k < lines; ++k)
    if (!readLine(in.get(), line, at))
      return UINT64_MAX;
  return at;
}

} // namespace

std::string checkNrrdHeader(const std::string& file) {
  NrrdHeader header;
  if (!readNrrdHeader(file, header))
    return std::string();
  const auto field = [&](const char* key) {
    const auto found = header.fields.find(key);
    return found == header.fields.end() ? std::string() : found->second;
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
      return "sizes holds " + visible(word) + ", not a size of at least 1";
    if (!multiplyInto(values, static_cast<uint64_t>(size)))
      return "the image size does not fit 64 bits";
  }
  const unsigned bytes = typeBytes(field("type"));
  if (bytes == 0)
    return std::string();
  uint64_t announced = values;
  if (!multiplyInto(announced, bytes))
    return "the image size does not fit 64 bits";

  std::vector<std::string> files;
  uint64_t start = header.dataStart;
  const std::string dataFile = field("datafile");
  if (!dataFile.empty()) {
    const std::string refusal = dataFiles(file, header, dataFile, files);
    if (!refusal.empty() || files.empty())
      return refusal;
    start = 0;
  } else if (header.ended) {
    files.push_back(file);
  } else {
    return std::string();
  }

  int64_t lineSkip = 0, byteSkip = 0;
  const std::string lineSkipText = visible(trimmed(field("lineskip")));
  const std::string byteSkipText = visible(trimmed(field("byteskip")));
  if (!lineSkipText.empty() && (!readInteger(lineSkipText, lineSkip) || lineSkip < 0))
    return "line skip is " + lineSkipText + ", not a count of lines";
  if (!byteSkipText.empty() && (!readInteger(byteSkipText, byteSkip) || byteSkip < -1))
    return "byte skip is " + byteSkipText + ", not a count of bytes (or -1)";
  // A byte skip past the end of the data it skips into.
  const auto skipBeyond = [&](uint64_t length, const std::string& what) {
    return "its byte skip of " + std::to_string(byteSkip) + " lies beyond the " +
           std::to_string(length) + " bytes " + what;
  };
  const std::string skipped =
      dataFile.empty()
          ? (lineSkip > 0 ? "after its header and line skip" : "after its header")
          : (lineSkip > 0 ? "of its data file after the line skip" : "of its data file");

  // Each file holds an equal part of the data.
  const uint64_t part = announced / files.size();
  if (part * files.size() != announced)
    return "its " + std::to_string(announced) + " bytes of voxel data do not split evenly into " +
           std::to_string(files.size()) + " data files";
  const std::string encoding = folded(field("encoding"));
  const bool gzip = encoding == "gz" || encoding == "gzip";
  const bool bzip2 = encoding == "bz2" || encoding == "bzip2";
  if (bzip2)
    return "bzip2 voxel data is not read";
  uint64_t present = 0;
  for (const std::string& voxels : files) {
    const auto fileSize = regularFileSize(voxels);
    if (!fileSize)
      return "the voxel file " + visible(voxels) + " is missing or not a regular file";
    const uint64_t from = afterLines(voxels, start, static_cast<uint64_t>(lineSkip));
    if (from > *fileSize)
      return "line skip is " + lineSkipText + ", more lines than the file holds";
    const uint64_t length = *fileSize - from;
    if (encoding == "raw") {
      if (byteSkip > 0 && uint64_t(byteSkip) > length)
        return skipBeyond(length, skipped);
      if (byteSkip == -1) // the data are the last bytes of the file
        present += std::min(length, part);
      else
        present += std::min(length - uint64_t(byteSkip), part);
    } else if (gzip) {
      // Teem would read data that is no gzip stream as it is.
      const std::string magic = readBytes(voxels, from, 2);
      if (magic != "\x1f\x8b")
        return "its voxel data is marked " + visible(encoding) + " but is no gzip stream";
      if (byteSkip == -1)
        return "byte skip -1 is not read with compressed voxel data";
      // The skip counts bytes of the inflated data.
      if (!compressedCanHold(length, uint64_t(byteSkip)))
        return "its byte skip of " + std::to_string(byteSkip) + " lies beyond what its " +
               std::to_string(length) + " bytes of compressed data can hold";
      if (!compressedCanHold(length, part + uint64_t(byteSkip)))
        return implausibleCompressionReason(announced, length);
      const uint64_t inflated =
          gzipReadableLength(voxels, part + uint64_t(byteSkip), nullptr, from);
      if (uint64_t(byteSkip) > inflated)
        return skipBeyond(inflated, "that its data inflates to");
      present += inflated - uint64_t(byteSkip);
    } else {
      // Text takes at least two characters a value ("0 "), hexadecimal two a byte.
      uint64_t textBytes = 0;
      const uint64_t partValues = values / files.size();
      if (encoding == "txt" || encoding == "text" || encoding == "ascii")
        textBytes = partValues > UINT64_MAX / 2 ? UINT64_MAX : 2 * partValues - 1;
      else if (encoding == "hex")
        textBytes = part > UINT64_MAX / 2 ? UINT64_MAX : 2 * part;
      else
        return std::string(); // the library refuses it
      if (textBytes > length)
        return "its header announces " + std::to_string(values) +
               " voxel values, more than the file's " + std::to_string(length) +
               " bytes of text can hold";
      present += part;
    }
  }
  return present < announced ? shortDataReason(announced, present) : std::string();
}

} // namespace headercheck
