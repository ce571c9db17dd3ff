// TIFF files (and LSM, which is TIFF): the directory chain, walked by the
// program's own code before any reader is asked about the file, and each image
// directory's strips or tiles, through libtiff, against what the directory says
// the image holds. ITK's readers read a strip that is cut short, or samples
// that are not there, into a buffer they never fill; and ITK's own copy of
// libtiff follows a directory chain that loops for ever.

#include "io/FormatHeaderChecks.h"
#include "io/HeaderFileAccess.h"

#include <tiffio.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_set>

namespace headercheck {

namespace {

// No real file comes near this many pages; walking them stays cheap.
constexpr uint64_t kMostDirectories = 1 << 20;

uint64_t wordAt(const std::string& bytes, size_t at, size_t size, bool bigEndian) {
  uint64_t value = 0;
  for (size_t k = 0; k < size; ++k) {
    const auto byte = static_cast<unsigned char>(bytes[at + (bigEndian ? k : size - 1 - k)]);
    value = (value << 8) | byte;
  }
  return value;
}

// The refusal is the loader's one line; libtiff's own texts are not printed.
void quietHandler(const char*, const char*, va_list) {}

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// What the strips or tiles of the current directory must hold, each against
// what lies in the file; "" when every one holds it.
std::string checkDirectory(TIFF* tiff, uint64_t fileSize, unsigned page) {
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  const bool tiled = TIFFIsTiled(tiff) != 0;
  const uint32_t pieces = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  uint64_t* offsets = nullptr;
  uint64_t* counts = nullptr;
  if (!TIFFGetField(tiff, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) ||
      !TIFFGetField(tiff, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) ||
      offsets == nullptr || counts == nullptr)
    return std::string(); // the reader refuses it
  uint32_t height = 0, rowsPerStrip = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  uint16_t planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  const uint32_t stripsPerPlane =
      tiled || rowsPerStrip == 0
          ? 1
          : static_cast<uint32_t>((uint64_t(height) + rowsPerStrip - 1) / rowsPerStrip);
  const std::string what = std::string(tiled ? "tile " : "strip ");
  const std::string where = " of TIFF page " + std::to_string(page);

  std::unique_ptr<unsigned char, decltype(&std::free)> buffer(nullptr, &std::free);
  for (uint32_t k = 0; k < pieces; ++k) {
    // The size the piece decodes to; the last strip of a plane may have fewer rows.
    uint64_t expected = 0;
    if (tiled) {
      expected = static_cast<uint64_t>(TIFFTileSize64(tiff));
    } else {
      const uint32_t row = (k % stripsPerPlane) * rowsPerStrip;
      const uint32_t rows = rowsPerStrip == 0 || row + uint64_t(rowsPerStrip) > height
                                ? height - std::min(row, height)
                                : rowsPerStrip;
      expected = static_cast<uint64_t>(TIFFVStripSize64(tiff, rows));
    }
    if (expected == 0)
      return std::string(); // the reader refuses a size it cannot compute
    if (offsets[k] > fileSize)
      return what + std::to_string(k) + where + " starts beyond the end of the file";
    const uint64_t present = std::min(counts[k], fileSize - offsets[k]);
    if (compression == COMPRESSION_NONE) {
      if (present < expected)
        return what + std::to_string(k) + where + " holds " + std::to_string(present) + " of its " +
               std::to_string(expected) + " bytes";
      continue;
    }
    if (!buffer) {
      const uint64_t largest =
          tiled ? expected : static_cast<uint64_t>(TIFFVStripSize64(tiff, rowsPerStrip));
      buffer.reset(static_cast<unsigned char*>(std::malloc(std::max(largest, expected))));
      if (!buffer)
        return what + "of " + std::to_string(expected) + " bytes" + where +
               " is more than can be held";
    }
    const tmsize_t decoded =
        tiled ? TIFFReadEncodedTile(tiff, k, buffer.get(), static_cast<tmsize_t>(expected))
              : TIFFReadEncodedStrip(tiff, k, buffer.get(), static_cast<tmsize_t>(expected));
    if (decoded < 0 || static_cast<uint64_t>(decoded) < expected)
      return what + std::to_string(k) + where + " decodes to " +
             std::to_string(decoded < 0 ? 0 : decoded) + " of its " + std::to_string(expected) +
             " bytes";
  }
  return std::string();
}

} // namespace

std::string checkTiffDirectoryChain(const std::string& file) {
  const std::string start = readBytes(file, 0, 16);
  if (start.size() < 8 || (start.compare(0, 2, "II") != 0 && start.compare(0, 2, "MM") != 0))
    return std::string();
  const bool big = start[0] == 'M';
  const uint64_t version = wordAt(start, 2, 2, big);
  if (version != 42 && version != 43)
    return std::string();
  const bool bigTiff = version == 43;
  if (bigTiff && start.size() < 16)
    return std::string();
  const size_t countSize = bigTiff ? 8 : 2, entrySize = bigTiff ? 20 : 12,
               offsetSize = bigTiff ? 8 : 4;
  uint64_t next = bigTiff ? wordAt(start, 8, 8, big) : wordAt(start, 4, 4, big);
  std::unordered_set<uint64_t> seen;
  while (next != 0) {
    if (!seen.insert(next).second)
      return "its TIFF directories form a loop";
    if (seen.size() > kMostDirectories)
      return "it holds more than " + std::to_string(kMostDirectories) + " TIFF directories";
    const std::string count = readBytes(file, next, countSize);
    if (count.size() < countSize)
      return std::string(); // the reader reports the broken chain itself
    const uint64_t entries = wordAt(count, 0, countSize, big);
    if (entries > UINT64_MAX / entrySize - 1)
      return std::string();
    const std::string link = readBytes(file, next + countSize + entries * entrySize, offsetSize);
    if (link.size() < offsetSize)
      return std::string();
    next = wordAt(link, 0, offsetSize, big);
  }
  return std::string();
}

std::string checkTiffFile(const std::string& file) {
  const auto fileSize = regularFileSize(file);
  if (!fileSize)
    return std::string();
  TIFFSetErrorHandler(quietHandler);
  TIFFSetWarningHandler(quietHandler);
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(file.c_str(), "r"));
  if (!tiff)
    return std::string(); // the reader refuses it
  unsigned page = 0;
  do {
    // Reduced-resolution copies (thumbnails) are not what the reader reads.
    uint32_t subfileType = 0;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SUBFILETYPE, &subfileType);
    if ((subfileType & FILETYPE_REDUCEDIMAGE) == 0) {
      const std::string refusal = checkDirectory(tiff.get(), *fileSize, page);
      if (!refusal.empty())
        return refusal;
    }
    ++page;
  } while (TIFFReadDirectory(tiff.get()));
  return std::string();
}

} // namespace headercheck
