#include "io/HeaderFileAccess.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace headercheck {

namespace {

constexpr size_t kBlock = 1 << 16;

// One scratch block for the counting passes, reused: the data they read is
// thrown away, and a fresh block per call would cost more than the reading.
unsigned char* scratchBlock(size_t which) {
  static thread_local std::unique_ptr<unsigned char[]> blocks[2];
  if (!blocks[which])
    blocks[which].reset(new unsigned char[kBlock]);
  return blocks[which].get();
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File openAt(const std::string& path, uint64_t offset) {
  File file(std::fopen(path.c_str(), "rb"));
  if (file && fseeko(file.get(), static_cast<off_t>(offset), SEEK_SET) != 0)
    file.reset();
  return file;
}

bool isSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool isDigit(int c) {
  return c >= '0' && c <= '9';
}

// A decimal number as an input stream reads one: sign, digits with an optional
// fraction, optional exponent. "nan", "inf" and hexadecimal are not numbers there.
bool isDecimalNumber(const char* text, size_t length) {
  size_t k = 0;
  if (k < length && (text[k] == '+' || text[k] == '-'))
    ++k;
  size_t digits = 0;
  while (k < length && isDigit(text[k]))
    ++k, ++digits;
  if (k < length && text[k] == '.') {
    ++k;
    while (k < length && isDigit(text[k]))
      ++k, ++digits;
  }
  if (digits == 0)
    return false;
  if (k < length && (text[k] == 'e' || text[k] == 'E')) {
    ++k;
    if (k < length && (text[k] == '+' || text[k] == '-'))
      ++k;
    size_t exponent = 0;
    while (k < length && isDigit(text[k]))
      ++k, ++exponent;
    if (exponent == 0)
      return false;
  }
  return k == length;
}

// True when one of the `count` values holds an exponent of all ones (NaN or
// infinity). The loop has no early exit, so that it vectorises.
template <typename Word>
bool anyNonFinite(const unsigned char* bytes, size_t count, bool swapped, Word exponent) {
  Word bad = 0;
  for (size_t k = 0; k < count; ++k) {
    Word word;
    std::memcpy(&word, bytes + k * sizeof(Word), sizeof(Word));
    if (swapped)
      word = sizeof(Word) == 4 ? Word(__builtin_bswap32(uint32_t(word)))
                               : Word(__builtin_bswap64(uint64_t(word)));
    bad |= Word((word & exponent) == exponent);
  }
  return bad != 0;
}

bool anyNonFinite(const unsigned char* bytes, size_t count, unsigned width, bool swapped) {
  return width == 4 ? anyNonFinite<uint32_t>(bytes, count, swapped, 0x7f800000u)
                    : anyNonFinite<uint64_t>(bytes, count, swapped, 0x7ff0000000000000ull);
}

} // namespace

void NonFiniteScan::take(uint64_t offset, const unsigned char* data, size_t count) {
  // Only the part of [offset, offset + count) that lies in [begin, end).
  if (offset + count <= begin || offset >= end || nonFinite)
    return;
  if (offset < begin) {
    data += begin - offset;
    count -= static_cast<size_t>(begin - offset);
    offset = begin;
  }
  if (offset + count > end)
    count = static_cast<size_t>(end - offset);
  // A value split between two blocks.
  if (carried > 0) {
    const size_t fill = std::min<size_t>(bytes - carried, count);
    std::memcpy(carry + carried, data, fill);
    carried += static_cast<unsigned>(fill);
    data += fill;
    count -= fill;
    if (carried < bytes)
      return;
    nonFinite = anyNonFinite(carry, 1, bytes, swapped);
    carried = 0;
  }
  const size_t whole = count / bytes;
  nonFinite = nonFinite || anyNonFinite(data, whole, bytes, swapped);
  carried = static_cast<unsigned>(count - whole * bytes);
  std::memcpy(carry, data + whole * bytes, carried);
}

std::optional<uint64_t> regularFileSize(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
    return std::nullopt;
  return static_cast<uint64_t>(status.st_size);
}

std::string visible(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7f) {
      shown += c;
      continue;
    }
    static const char kHex[] = "0123456789abcdef";
    switch (c) {
    case '\0':
      shown += "\\0";
      break;
    case '\t':
      shown += "\\t";
      break;
    case '\n':
      shown += "\\n";
      break;
    case '\r':
      shown += "\\r";
      break;
    default:
      shown += std::string("\\x") + kHex[u >> 4] + kHex[u & 15];
    }
  }
  return shown;
}

namespace {

enum class Place { inside, outside, noRegularFile };

// Where `opened` leads, symbolic links followed: to a regular file in the folder of `file`
// or below it, to one elsewhere, or to no regular file.
Place placeOf(const std::string& file, const std::string& opened) {
  const std::string folder = folderOf(file).empty() ? "." : folderOf(file);
  std::unique_ptr<char, decltype(&std::free)> realFolder(::realpath(folder.c_str(), nullptr),
                                                         &std::free);
  std::unique_ptr<char, decltype(&std::free)> realFile(::realpath(opened.c_str(), nullptr),
                                                       &std::free);
  if (!realFile || !regularFileSize(realFile.get()))
    return Place::noRegularFile;
  const std::string inside = realFolder ? std::string(realFolder.get()) : std::string();
  const std::string target = realFile.get();
  const bool below =
      !inside.empty() && target.compare(0, inside.size(), inside) == 0 &&
      (inside == "/" || (target.size() > inside.size() && target[inside.size()] == '/'));
  return below ? Place::inside : Place::outside;
}

} // namespace

std::string outsideReason(const std::string& name) {
  return "its voxel file " + visible(name) + " lies outside the header's folder";
}

std::string dataFileReason(const std::string& header, const std::string& name,
                           const std::string& opened) {
  const std::string outside = outsideReason(name);
  if (name.empty() || name[0] == '/')
    return outside;
  for (size_t at = 0; at <= name.size();) {
    const size_t slash = std::min(name.find('/', at), name.size());
    if (name.compare(at, slash - at, "..") == 0)
      return outside;
    at = slash + 1;
  }
  switch (placeOf(header, opened)) {
  case Place::inside:
    return std::string();
  case Place::outside:
    return outside;
  default:
    return "the voxel file " + visible(opened) + " is missing or not a regular file";
  }
}

std::string partnerFileReason(const std::string& file, const std::string& name, bool header) {
  const std::string opened = folderOf(file) + name;
  if (!header)
    return dataFileReason(file, name, opened);
  switch (placeOf(file, opened)) {
  case Place::inside:
    return std::string();
  case Place::outside:
    return "its header file " + visible(name) + " lies outside the voxel file's folder";
  default:
    return "the header file " + visible(opened) + " is missing or not a regular file";
  }
}

uint64_t littleEndianAt(const std::string& bytes, size_t at, size_t count) {
  uint64_t value = 0;
  for (size_t k = count; k-- > 0;)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + k]);
  return value;
}

int64_t signedLittleEndianAt(const std::string& bytes, size_t at, size_t count) {
  const uint64_t value = littleEndianAt(bytes, at, count);
  const unsigned shift = static_cast<unsigned>(64 - 8 * count);
  return static_cast<int64_t>(value << shift) >> shift;
}

std::string readBytes(const std::string& path, uint64_t offset, size_t count) {
  File file = openAt(path, offset);
  struct stat status;
  if (!file || fstat(fileno(file.get()), &status) != 0)
    return std::string();
  // Room for what the file holds, not for all that was asked.
  const uint64_t size = static_cast<uint64_t>(status.st_size);
  if (S_ISREG(status.st_mode))
    count = static_cast<size_t>(std::min<uint64_t>(count, size > offset ? size - offset : 0));
  std::string bytes(count, '\0');
  bytes.resize(std::fread(bytes.data(), 1, count, file.get()));
  return bytes;
}

bool compressedCanHold(uint64_t compressed, uint64_t announced) {
  // 1032:1 is deflate's limit; the slack covers stream headers and trailers.
  return announced / 1032 <= compressed + 64;
}

std::string gzipReadBytes(const std::string& path, size_t count) {
  std::string bytes(count, '\0');
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr)
    return std::string();
  const int got = gzread(file, bytes.data(), static_cast<unsigned>(count));
  gzclose(file);
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return bytes;
}

uint64_t gzipReadableLength(const std::string& path, uint64_t enough, const ByteSink& sink,
                            uint64_t offset) {
  // gzdopen starts where the descriptor stands.
  const int descriptor = ::open(path.c_str(), O_RDONLY);
  if (descriptor < 0)
    return 0;
  gzFile file = nullptr;
  if (::lseek(descriptor, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset))
    file = gzdopen(descriptor, "rb");
  if (file == nullptr) {
    ::close(descriptor);
    return 0;
  }
  unsigned char* block = scratchBlock(0);
  uint64_t total = 0;
  while (total < enough) {
    const uint64_t want = std::min<uint64_t>(kBlock, enough - total);
    const int got = gzread(file, block, static_cast<unsigned>(want));
    if (got <= 0)
      break;
    if (sink)
      sink(total, block, static_cast<size_t>(got));
    total += static_cast<uint64_t>(got);
  }
  gzclose(file);
  return total;
}

uint64_t readRange(const std::string& path, uint64_t offset, uint64_t count, const ByteSink& sink) {
  File file = openAt(path, offset);
  if (!file)
    return 0;
  unsigned char* block = scratchBlock(0);
  uint64_t total = 0;
  while (total < count) {
    const size_t got = std::fread(
        block, 1, static_cast<size_t>(std::min<uint64_t>(kBlock, count - total)), file.get());
    if (got == 0)
      break;
    sink(offset + total, block, got);
    total += got;
  }
  return total;
}

uint64_t inflatedLength(const std::string& path, uint64_t offset, uint64_t compressed,
                        uint64_t enough) {
  File file = openAt(path, offset);
  if (!file)
    return 0;
  z_stream stream{};
  // 15 + 32: a zlib or a gzip header, whichever the stream has.
  if (inflateInit2(&stream, 15 + 32) != Z_OK)
    return 0;
  unsigned char* in = scratchBlock(0);
  unsigned char* out = scratchBlock(1);
  uint64_t total = 0, unread = compressed;
  int status = Z_OK;
  while (total < enough && status == Z_OK) {
    if (stream.avail_in == 0) {
      if (unread == 0)
        break;
      const size_t got = std::fread(in, 1, std::min<uint64_t>(kBlock, unread), file.get());
      if (got == 0)
        break;
      unread -= got;
      stream.next_in = in;
      stream.avail_in = static_cast<uInt>(got);
    }
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(kBlock);
    status = inflate(&stream, Z_NO_FLUSH);
    // A damaged stream (a bad code or check sum) holds nothing more: readers stop there
    // and leave the rest of their buffer as it was.
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
      break;
    total += kBlock - stream.avail_out;
    if (status == Z_BUF_ERROR && stream.avail_in == 0)
      status = Z_OK; // wants more input
  }
  inflateEnd(&stream);
  return std::min(total, enough);
}

uint64_t leadingNumberCount(const std::string& path, uint64_t offset, uint64_t enough) {
  File file = openAt(path, offset);
  if (!file)
    return 0;
  uint64_t count = 0;
  std::string token;
  int c = 0;
  while (count < enough) {
    do
      c = std::getc(file.get());
    while (c != EOF && isSpace(c));
    if (c == EOF)
      break;
    token.clear();
    while (c != EOF && !isSpace(c) && token.size() < 400) {
      token.push_back(static_cast<char>(c));
      c = std::getc(file.get());
    }
    if (!isDecimalNumber(token.data(), token.size()))
      break;
    ++count;
  }
  return count;
}

bool numberedName(const std::string& pattern, int64_t number, std::string& name) {
  const size_t percent = pattern.find('%');
  if (percent == std::string::npos || pattern.find('%', percent + 1) != std::string::npos)
    return false;
  size_t k = percent + 1;
  const bool zeros = k < pattern.size() && pattern[k] == '0';
  size_t width = 0;
  while (k < pattern.size() && pattern[k] >= '0' && pattern[k] <= '9' && width < 100)
    width = width * 10 + static_cast<size_t>(pattern[k++] - '0');
  if (k >= pattern.size() || (pattern[k] != 'd' && pattern[k] != 'i'))
    return false;
  const std::string digits = std::to_string(number < 0 ? -number : number);
  const std::string sign = number < 0 ? "-" : "";
  const size_t used = sign.size() + digits.size();
  const std::string pad(width > used ? width - used : 0, zeros ? '0' : ' ');
  name = pattern.substr(0, percent) + (zeros ? sign + pad + digits : pad + sign + digits) +
         pattern.substr(k + 1);
  return true;
}

std::string numberedNames(const std::string& pattern, const std::string& firstText,
                          const std::string& lastText, const std::string& stepText, size_t most,
                          std::vector<std::string>& names) {
  int64_t first = 0, last = 0, step = 0;
  const auto outside = [](int64_t value, int64_t bound) { return value < -bound || value > bound; };
  if (!readInteger(firstText, first) || !readInteger(lastText, last) ||
      !readInteger(stepText, step) || step == 0 || outside(first, 1000000000) ||
      outside(step, 2000000000) || outside(last, 1000000000) || (last - first) / step < 0 ||
      (last - first) / step >= static_cast<int64_t>(most))
    return "range";
  for (int64_t n = first; step > 0 ? n <= last : n >= last; n += step) {
    std::string name;
    if (!numberedName(pattern, n, name))
      return "pattern";
    names.push_back(name);
  }
  return std::string();
}

bool multiplyInto(uint64_t& total, uint64_t factor) {
  if (factor != 0 && total > UINT64_MAX / factor)
    return false;
  total *= factor;
  return true;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool endsWithNoCase(const std::string& text, const std::string& ending) {
  if (text.size() < ending.size())
    return false;
  for (size_t k = 0; k < ending.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - ending.size() + k])) !=
        std::tolower(static_cast<unsigned char>(ending[k])))
      return false;
  return true;
}

std::string trimmed(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && isSpace(static_cast<unsigned char>(text[begin])))
    ++begin;
  while (end > begin && isSpace(static_cast<unsigned char>(text[end - 1])))
    --end;
  return text.substr(begin, end - begin);
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> result;
  for (std::string word; in >> word;)
    result.push_back(word);
  return result;
}

bool readInteger(const std::string& text, int64_t& value) {
  const std::string t = trimmed(text);
  if (t.empty())
    return false;
  size_t k = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  if (k == t.size())
    return false;
  for (size_t j = k; j < t.size(); ++j)
    if (!isDigit(t[j]))
      return false;
  errno = 0;
  const long long parsed = std::strtoll(t.c_str(), nullptr, 10);
  if (errno == ERANGE)
    return false;
  value = parsed;
  return true;
}

bool readReal(const std::string& text, double& value) {
  const std::string t = trimmed(text);
  if (!isDecimalNumber(t.data(), t.size()))
    return false;
  value = std::strtod(t.c_str(), nullptr);
  return true;
}

bool plausibleGeometry(double value) {
  return std::isfinite(value) && std::fabs(value) <= kLargestGeometryValue;
}

} // namespace headercheck
