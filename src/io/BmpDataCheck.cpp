// BMP files, read here as ITK's BMP reader reads them: a 14-byte file header, an info
// header of 12 bytes (OS/2) or 40 (Windows), a palette for 8-bit images, and the pixel
// rows, uncompressed or RLE8. The reader seeks to each row and reads it without asking
// whether the file holds it, so a height raised in the header gives rows of whatever memory
// held; its RLE decoder writes wherever the runs lead, inside the image or beyond it, and
// leaves the pixels that no run covers as they were. So the header is checked against the
// file, and RLE data is decoded once, counting the pixels it sets and keeping none.

#include "io/FormatHeaderChecks.h"
#include "io/HeaderFileAccess.h"

#include <cstdio>

namespace headercheck {

namespace {

constexpr uint64_t kFileHeaderBytes = 14;
constexpr uint64_t kRgb = 0, kRle8 = 1, kBitFields = 3;

std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08llx", static_cast<unsigned long long>(value));
  return text;
}

struct BmpHeader {
  uint64_t infoBytes = 0;
  int64_t width = 0, height = 0;
  uint64_t depth = 0, compression = kRgb, colours = 0;
  uint64_t dataStart = 0, dataBytes = 0; // dataBytes: biSizeImage, what RLE data takes
};

// The RLE8 data as the reader decodes it: two bytes at a time, a run of one palette index,
// or after a 0 the end of a row (0), the end of the image (1), a move (2: right, down), or
// that many indices as they are, padded to an even count. Rows go from the bottom up.
// Every pixel must be set by a run, none outside the image.
std::string checkRle8(const std::string& data, uint64_t width, uint64_t height) {
  const std::string image = std::to_string(width) + " x " + std::to_string(height) + " image";
  const size_t size = data.size();
  uint64_t row = 0, column = 0, set = 0;
  const auto run = [&](uint64_t count) {
    if (row >= height || column > width || count > width - column)
      return false;
    column += count;
    set += count;
    return true;
  };
  for (size_t at = 0; at < size;) {
    if (at + 2 > size)
      return "its BMP RLE data ends inside a run";
    const unsigned char first = static_cast<unsigned char>(data[at]);
    const unsigned char second = static_cast<unsigned char>(data[at + 1]);
    at += 2;
    if (first != 0) {
      if (!run(first))
        return "its BMP RLE data runs outside the " + image;
    } else if (second == 0) {
      ++row, column = 0;
    } else if (second == 1) {
      break;
    } else if (second == 2) {
      if (at + 2 > size)
        return "its BMP RLE data ends inside a run";
      column += static_cast<unsigned char>(data[at]);
      row += static_cast<unsigned char>(data[at + 1]);
      at += 2;
    } else {
      if (at + second > size)
        return "its BMP RLE data ends inside a run";
      if (!run(second))
        return "its BMP RLE data runs outside the " + image;
      at += second + (second & 1u);
    }
  }
  const uint64_t pixels = width * height;
  return set < pixels ? "its BMP RLE data sets " + std::to_string(set) + " of the " +
                            std::to_string(pixels) + " pixels of its " + image
                      : std::string();
}

} // namespace

std::string checkBmpFile(const std::string& file) {
  const auto fileSize = regularFileSize(file);
  if (!fileSize)
    return std::string();
  const std::string head = readBytes(file, 0, 66);
  if (head.compare(0, 2, "BM") != 0)
    return std::string(); // the reader refuses it
  // The reader reads the headers without asking whether the file holds them.
  const auto cutHeaders = [&](uint64_t bytes) {
    return "its BMP headers take " + std::to_string(bytes) + " bytes, the file holds " +
           std::to_string(*fileSize);
  };
  if (head.size() < 18)
    return cutHeaders(18);

  BmpHeader bmp;
  bmp.dataStart = littleEndianAt(head, 10, 4);
  bmp.infoBytes = littleEndianAt(head, 14, 4);
  if ((bmp.infoBytes == 12 || bmp.infoBytes == 40) &&
      head.size() < kFileHeaderBytes + bmp.infoBytes)
    return cutHeaders(kFileHeaderBytes + bmp.infoBytes);
  if (bmp.infoBytes == 12) {
    // The OS/2 header: sizes of 16 bits, read as signed, no compression, no colour count.
    bmp.width = signedLittleEndianAt(head, 18, 2);
    bmp.height = signedLittleEndianAt(head, 20, 2);
    bmp.depth = littleEndianAt(head, 24, 2);
  } else if (bmp.infoBytes == 40) {
    bmp.width = signedLittleEndianAt(head, 18, 4);
    bmp.height = signedLittleEndianAt(head, 22, 4);
    bmp.depth = littleEndianAt(head, 28, 2);
    bmp.compression = littleEndianAt(head, 30, 4);
    bmp.dataBytes = littleEndianAt(head, 34, 4);
    bmp.colours = littleEndianAt(head, 46, 4);
  } else {
    return std::string(); // no header the reader takes
  }

  if (bmp.width < 1)
    return "its BMP width is " + std::to_string(bmp.width) + ", not a size of at least 1";
  if (bmp.height == 0)
    return "its BMP height is 0, not a size of at least 1";
  if (bmp.depth != 8 && bmp.depth != 24 && bmp.depth != 32)
    return "its BMP depth is " + std::to_string(bmp.depth) +
           " (bits per pixel), where the reader takes 8, 24 or 32";
  const std::string depth = std::to_string(bmp.depth) + " bits per pixel";
  // The reader decodes RLE8 alone; it reads bit fields as plain pixels, which holds for the
  // byte-wise masks of 32-bit pixels; any other compressed data it would take for pixels.
  if (bmp.compression == kRle8 && bmp.depth != 8)
    return "its BMP compression 1 (RLE8) does not go with " + depth;
  if (bmp.compression == kBitFields && bmp.depth != 32)
    return "its BMP compression 3 (bit fields) is read only for 32 bits per pixel, not " + depth;
  if (bmp.compression != kRgb && bmp.compression != kRle8 && bmp.compression != kBitFields)
    return "its BMP compression " + std::to_string(bmp.compression) +
           " is not one the reader decodes";

  uint64_t headersEnd = kFileHeaderBytes + bmp.infoBytes;
  if (bmp.compression == kBitFields) {
    headersEnd += 12;
    if (head.size() < headersEnd)
      return shortDataReason(headersEnd, head.size());
    const uint64_t red = littleEndianAt(head, 54, 4), green = littleEndianAt(head, 58, 4),
                   blue = littleEndianAt(head, 62, 4);
    if (red != 0x00ff0000 || green != 0x0000ff00 || blue != 0x000000ff)
      return "its BMP colour masks (red " + hex(red) + ", green " + hex(green) + ", blue " +
             hex(blue) + ") are not the ones the reader assumes";
  }
  if (bmp.depth == 8) {
    if (bmp.infoBytes == 12)
      return "its BMP palette has the 3-byte entries of a 12-byte header, which the reader "
             "would read as 4-byte ones";
    const uint64_t colours = bmp.colours != 0 ? bmp.colours : 256;
    const uint64_t paletteEnd = headersEnd + 4 * colours;
    if (paletteEnd > *fileSize)
      return "its BMP palette of " + std::to_string(colours) + " colours ends at byte " +
             std::to_string(paletteEnd) + ", beyond the end of the file at " +
             std::to_string(*fileSize) + " bytes";
  }
  if (bmp.dataStart < headersEnd)
    return "its BMP pixel data starts at byte " + std::to_string(bmp.dataStart) +
           ", inside its headers of " + std::to_string(headersEnd) + " bytes";

  const uint64_t width = static_cast<uint64_t>(bmp.width);
  const uint64_t height =
      bmp.height < 0 ? uint64_t(0) - static_cast<uint64_t>(bmp.height) : uint64_t(bmp.height);
  const uint64_t present = *fileSize > bmp.dataStart ? *fileSize - bmp.dataStart : 0;
  if (bmp.compression == kRle8) {
    if (bmp.height < 0)
      return std::string(); // the reader refuses compressed rows from the top down
    if (present < bmp.dataBytes)
      return shortDataReason(bmp.dataBytes, present);
    // Two bytes set at most 255 pixels.
    const uint64_t pixels = width * height; // below 2^62
    if (pixels > bmp.dataBytes / 2 * 255)
      return implausibleCompressionReason(pixels, bmp.dataBytes);
    return checkRle8(readBytes(file, bmp.dataStart, static_cast<size_t>(bmp.dataBytes)), width,
                     height);
  }
  // Each row is padded to a multiple of 4 bytes.
  const uint64_t rowBytes = (width * bmp.depth + 31) / 32 * 4; // below 2^35
  uint64_t announced = rowBytes;
  if (!multiplyInto(announced, height))
    return "the image size does not fit 64 bits";
  return present < announced ? shortDataReason(announced, present) : std::string();
}

} // namespace headercheck
