#include "io/HeaderFileAccess.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

#include <sys/stat.h>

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

} // namespace

std::optional<uint64_t> regularFileSize(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
    return std::nullopt;
  return static_cast<uint64_t>(status.st_size);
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

uint64_t gzipReadableLength(const std::string& path, uint64_t enough) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr)
    return 0;
  unsigned char* block = scratchBlock(0);
  uint64_t total = 0;
  while (total < enough) {
    const uint64_t want = std::min<uint64_t>(kBlock, enough - total);
    const int got = gzread(file, block, static_cast<unsigned>(want));
    if (got <= 0)
      break;
    total += static_cast<uint64_t>(got);
  }
  gzclose(file);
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
