// TIFF files (and LSM, which is TIFF). The directory chain and the directories'
// fields are read by the program's own code: libtiff replaces a strip length it
// finds too short by the length the image needs, and then reads what is not
// there; and ITK's own copy of libtiff follows a chain that loops for ever.
// Uncompressed strips and tiles are measured against the image; compressed ones
// are decoded once through libtiff, into one strip's room, and must give their
// whole size.

#include "io/FormatHeaderChecks.h"
#include "io/HeaderFileAccess.h"

#include <tiffio.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

namespace headercheck {

namespace {

// No real file comes near this many pages; walking them stays cheap.
constexpr uint64_t kMostDirectories = 1 << 20;

enum Tag : uint16_t {
  kSubfileType = 254,
  kWidth = 256,
  kHeight = 257,
  kBitsPerSample = 258,
  kCompression = 259,
  kPhotometric = 262,
  kStripOffsets = 273,
  kSamplesPerPixel = 277,
  kRowsPerStrip = 278,
  kStripByteCounts = 279,
  kPlanarConfig = 284,
  kTileWidth = 322,
  kTileLength = 323,
  kTileOffsets = 324,
  kTileByteCounts = 325,
  kYCbCrSubsampling = 530,
};

struct TiffLayout {
  std::string file;
  uint64_t size = 0;
  bool bigEndian = false;
  bool bigTiff = false;
  uint64_t first = 0; // the offset of the first directory

  uint64_t word(const std::string& bytes, size_t at, size_t count) const {
    uint64_t value = 0;
    for (size_t k = 0; k < count; ++k)
      value =
          (value << 8) | static_cast<unsigned char>(bytes[at + (bigEndian ? k : count - 1 - k)]);
    return value;
  }
  size_t countBytes() const { return bigTiff ? 8 : 2; }
  size_t entryBytes() const { return bigTiff ? 20 : 12; }
  size_t offsetBytes() const { return bigTiff ? 8 : 4; }
};

bool readLayout(const std::string& file, TiffLayout& tiff) {
  // Opening a FIFO or a device would wait; such a file is left to the readers.
  if (!regularFileSize(file))
    return false;
  const std::string start = readBytes(file, 0, 16);
  if (start.size() < 8 || (start.compare(0, 2, "II") != 0 && start.compare(0, 2, "MM") != 0))
    return false;
  tiff.file = file;
  tiff.bigEndian = start[0] == 'M';
  const uint64_t version = tiff.word(start, 2, 2);
  if (version != 42 && version != 43)
    return false;
  tiff.bigTiff = version == 43;
  if (tiff.bigTiff && start.size() < 16)
    return false;
  tiff.first = tiff.bigTiff ? tiff.word(start, 8, 8) : tiff.word(start, 4, 4);
  tiff.size = regularFileSize(file).value_or(0);
  return true;
}

// libtiff reads a directory of 1 to 4096 entries and refuses any other.
constexpr uint64_t kMostEntries = 4096;

// The offsets of the directories in chain order, walked as libtiff counts them; a reason
// when the chain loops or is absurdly long. `broken` tells where the chain first fails to
// lead to a directory libtiff can read whole: a link beyond the end of the file, a
// directory that runs beyond it, or one of no or too many entries. libtiff stops reading
// there with an error, and ITK's reader reads the pages before it, the last of them twice.
std::string directoryChain(const TiffLayout& tiff, std::vector<uint64_t>& directories,
                           std::string& broken) {
  std::unordered_set<uint64_t> seen;
  const std::string fileEnd = "the end of the file at " + std::to_string(tiff.size) + " bytes";
  const auto breaks = [&](const std::string& reason) {
    if (broken.empty())
      broken = reason;
  };
  for (uint64_t next = tiff.first; next != 0;) {
    const size_t index = directories.size();
    const auto page = [&] { return "TIFF page " + std::to_string(index); };
    const auto runsBeyond = [&] {
      return page() + " has a directory at byte " + std::to_string(next) + " that runs beyond " +
             fileEnd;
    };
    if (next >= tiff.size) {
      breaks(
          (index == 0 ? std::string("its TIFF header") : "TIFF page " + std::to_string(index - 1)) +
          " links to a directory at byte " + std::to_string(next) + ", beyond " + fileEnd);
      break;
    }
    if (!seen.insert(next).second)
      return "its TIFF directories form a loop";
    if (seen.size() > kMostDirectories)
      return "it holds more than " + std::to_string(kMostDirectories) + " TIFF directories";
    const std::string count = readBytes(tiff.file, next, tiff.countBytes());
    if (count.size() < tiff.countBytes()) {
      breaks(runsBeyond());
      break;
    }
    const uint64_t entries = tiff.word(count, 0, tiff.countBytes());
    if (entries > tiff.size / tiff.entryBytes()) {
      breaks(runsBeyond());
      break;
    }
    if ((entries == 0 || entries > kMostEntries) && broken.empty())
      broken = page() + " has a directory of " + std::to_string(entries) + " entries at byte " +
               std::to_string(next) + ", where libtiff reads 1 to " + std::to_string(kMostEntries);
    directories.push_back(next);
    const std::string link = readBytes(
        tiff.file, next + tiff.countBytes() + entries * tiff.entryBytes(), tiff.offsetBytes());
    if (link.size() < tiff.offsetBytes()) {
      breaks(runsBeyond());
      break;
    }
    next = tiff.word(link, 0, tiff.offsetBytes());
  }
  return std::string();
}

// The unsigned integer fields of one directory that the check reads, as stored.
using Fields = std::map<uint16_t, std::vector<uint64_t>>;

Fields readFields(const TiffLayout& tiff, uint64_t at) {
  Fields fields;
  const uint64_t entries =
      tiff.word(readBytes(tiff.file, at, tiff.countBytes()), 0, tiff.countBytes());
  const std::string table = readBytes(tiff.file, at + tiff.countBytes(),
                                      static_cast<size_t>(entries * tiff.entryBytes()));
  for (uint64_t e = 0; e < table.size() / tiff.entryBytes(); ++e) {
    const size_t base = static_cast<size_t>(e * tiff.entryBytes());
    const auto tag = static_cast<uint16_t>(tiff.word(table, base, 2));
    const uint64_t type = tiff.word(table, base + 2, 2);
    const size_t countSize = tiff.bigTiff ? 8 : 4;
    const uint64_t count = tiff.word(table, base + 4, countSize);
    // SHORT, LONG and LONG8 (and IFD forms) are the types of the fields read here.
    const size_t width = type == 3                    ? 2
                         : (type == 4 || type == 13)  ? 4
                         : (type == 16 || type == 18) ? 8
                                                      : 0;
    const bool wanted = tag == kSubfileType || tag == kWidth || tag == kHeight ||
                        tag == kBitsPerSample || tag == kCompression || tag == kPhotometric ||
                        tag == kStripOffsets || tag == kSamplesPerPixel || tag == kRowsPerStrip ||
                        tag == kStripByteCounts || tag == kPlanarConfig || tag == kTileWidth ||
                        tag == kTileLength || tag == kTileOffsets || tag == kTileByteCounts ||
                        tag == kYCbCrSubsampling;
    if (!wanted || width == 0 || count == 0 || count > tiff.size / width + 1)
      continue;
    const size_t inPlace = tiff.offsetBytes();
    std::string values;
    if (count * width <= inPlace)
      values = table.substr(base + 4 + countSize, static_cast<size_t>(count * width));
    else
      values = readBytes(tiff.file, tiff.word(table, base + 4 + countSize, inPlace),
                         static_cast<size_t>(count * width));
    std::vector<uint64_t>& list = fields[tag];
    for (size_t k = 0; k + width <= values.size(); k += width)
      list.push_back(tiff.word(values, k, width));
  }
  return fields;
}

uint64_t first(const Fields& fields, uint16_t tag, uint64_t fallback) {
  const auto found = fields.find(tag);
  return found == fields.end() || found->second.empty() ? fallback : found->second[0];
}

uint64_t bytesForBits(uint64_t samples, uint64_t bits) {
  uint64_t total = samples;
  return multiplyInto(total, bits) ? (total + 7) / 8 : UINT64_MAX;
}

// The fields without which libtiff refuses a directory. ITK's reader then reads the page
// before it once more, or whatever memory held, in its place.
std::string checkRequiredFields(const Fields& fields, unsigned page) {
  const std::string where = "TIFF page " + std::to_string(page);
  const auto size = [&](uint16_t tag, const char* name) {
    if (fields.count(tag) == 0)
      return where + " has no " + name + " field";
    return first(fields, tag, 0) == 0 ? where + " has an " + name + " of 0" : std::string();
  };
  std::string refusal = size(kWidth, "ImageWidth");
  if (refusal.empty())
    refusal = size(kHeight, "ImageLength");
  if (!refusal.empty())
    return refusal;
  const bool tiled = fields.count(kTileWidth) != 0 || fields.count(kTileOffsets) != 0;
  if (fields.count(tiled ? kTileOffsets : kStripOffsets) == 0)
    return where + " has no " + (tiled ? "TileOffsets" : "StripOffsets") + " field";
  if (first(fields, kBitsPerSample, 1) == 0)
    return where + " has a BitsPerSample of 0";
  if (first(fields, kSamplesPerPixel, 1) == 0)
    return where + " has a SamplesPerPixel of 0";
  return std::string();
}

// ITK's reader takes the image's size, samples and bits from the first directory and reads
// every page into that shape: a page of another shape would come out cut, padded or beyond
// the buffer.
std::string checkLikeFirstPage(const Fields& fields, const Fields& firstFields, unsigned page) {
  const std::string where = "TIFF page " + std::to_string(page);
  const auto dimensions = [](const Fields& f) {
    return std::to_string(first(f, kWidth, 0)) + " x " + std::to_string(first(f, kHeight, 0));
  };
  if (dimensions(fields) != dimensions(firstFields))
    return where + " is " + dimensions(fields) + " pixels where page 0 is " +
           dimensions(firstFields);
  for (const auto& [tag, name] :
       {std::pair<uint16_t, const char*>{kSamplesPerPixel, "samples per pixel"},
        {kBitsPerSample, "bits per sample"}}) {
    const uint64_t here = first(fields, tag, 1), there = first(firstFields, tag, 1);
    if (here != there)
      return where + " has " + std::to_string(here) + " " + name + " where page 0 has " +
             std::to_string(there);
  }
  return std::string();
}

// The strips or tiles of one page: each must lie in the file and, uncompressed,
// hold the image part it stands for. `compressed` is set for a page whose
// pieces must be decoded to be measured.
std::string checkPage(const TiffLayout& tiff, const Fields& fields, unsigned page,
                      bool& compressed) {
  const bool tiled = fields.count(kTileOffsets) != 0;
  const auto offsets = fields.find(tiled ? kTileOffsets : kStripOffsets);
  const auto counts = fields.find(tiled ? kTileByteCounts : kStripByteCounts);
  const uint64_t width = first(fields, kWidth, 0), height = first(fields, kHeight, 0);
  if (offsets == fields.end() || width == 0 || height == 0)
    return std::string(); // the reader refuses them
  // Without byte counts libtiff estimates them from what the file holds after each piece:
  // the pieces must then lie in the file as they are.
  const bool counted = counts != fields.end();
  const uint64_t samples = first(fields, kSamplesPerPixel, 1);
  const uint64_t bits = first(fields, kBitsPerSample, 1);
  const bool separate = first(fields, kPlanarConfig, 1) == 2;
  const uint64_t planes = separate ? samples : 1, perPixel = separate ? 1 : samples;
  const std::string where = " of TIFF page " + std::to_string(page);
  const std::string what = tiled ? "tile " : "strip ";

  // How many pieces the image needs, and what each must hold.
  uint64_t pieceWidth = width, pieceRows = 0, piecesPerPlane = 0;
  if (tiled) {
    pieceWidth = first(fields, kTileWidth, 0);
    pieceRows = first(fields, kTileLength, 0);
    if (pieceWidth == 0 || pieceRows == 0)
      return std::string();
    piecesPerPlane =
        ((width + pieceWidth - 1) / pieceWidth) * ((height + pieceRows - 1) / pieceRows);
  } else {
    pieceRows = std::min<uint64_t>(first(fields, kRowsPerStrip, UINT32_MAX), height);
    if (pieceRows == 0)
      return std::string();
    piecesPerPlane = (height + pieceRows - 1) / pieceRows;
  }
  uint64_t needed = piecesPerPlane;
  if (!multiplyInto(needed, planes))
    return "the TIFF image size does not fit 64 bits";
  const std::vector<uint64_t>& start = offsets->second;
  const std::vector<uint64_t> length =
      counted ? counts->second : std::vector<uint64_t>(start.size(), UINT64_MAX);
  if (start.size() < needed || length.size() < needed)
    return "TIFF page " + std::to_string(page) + " has " +
           std::to_string(std::min(start.size(), length.size())) + " " + what + "entries of the " +
           std::to_string(needed) + " its image needs";
  for (uint64_t k = 0; k < needed; ++k)
    if (start[k] > tiff.size)
      return what + std::to_string(k) + where + " starts beyond the end of the file";

  compressed = first(fields, kCompression, 1) != 1;
  // Subsampled YCbCr is laid out in blocks; its lengths are left to the reader.
  const bool subsampled =
      first(fields, kPhotometric, 0) == 6 && fields.count(kYCbCrSubsampling) != 0 &&
      (fields.at(kYCbCrSubsampling)[0] != 1 || fields.at(kYCbCrSubsampling).back() != 1);
  if (compressed || subsampled)
    return std::string();
  const uint64_t rowBytes = bytesForBits(pieceWidth * perPixel, bits);
  for (uint64_t k = 0; k < needed; ++k) {
    uint64_t rows = pieceRows;
    if (!tiled) {
      const uint64_t row = (k % piecesPerPlane) * pieceRows;
      rows = std::min(pieceRows, height - row);
    }
    uint64_t expected = rowBytes;
    if (!multiplyInto(expected, rows))
      return "the TIFF image size does not fit 64 bits";
    const uint64_t present = std::min(length[k], tiff.size - start[k]);
    if (present < expected)
      return what + std::to_string(k) + where + " holds " + std::to_string(present) + " of its " +
             std::to_string(expected) + " bytes";
  }
  return std::string();
}

// The refusal is the loader's one line; libtiff's own texts are not printed.
void quietHandler(const char*, const char*, va_list) {}

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// Every strip or tile of libtiff's current directory decoded once; each must
// give the whole size libtiff computes for it.
std::string decodePage(TIFF* tiff, unsigned page) {
  const bool tiled = TIFFIsTiled(tiff) != 0;
  const uint32_t pieces = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  uint32_t height = 0, rowsPerStrip = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  rowsPerStrip = std::min(rowsPerStrip, height);
  const uint64_t room =
      static_cast<uint64_t>(tiled ? TIFFTileSize64(tiff) : TIFFVStripSize64(tiff, rowsPerStrip));
  if (room == 0 || rowsPerStrip == 0)
    return std::string(); // the reader refuses a size it cannot compute
  std::unique_ptr<unsigned char, decltype(&std::free)> buffer(
      static_cast<unsigned char*>(std::malloc(room)), &std::free);
  if (!buffer)
    return std::string("a TIFF ") + (tiled ? "tile" : "strip") + " of page " +
           std::to_string(page) + " would take " + std::to_string(room) +
           " bytes, more than can be had";
  const uint32_t stripsPerPlane = (height + rowsPerStrip - 1) / rowsPerStrip;
  for (uint32_t k = 0; k < pieces; ++k) {
    uint64_t expected = room;
    if (!tiled) {
      const uint32_t row = (k % stripsPerPlane) * rowsPerStrip;
      expected =
          static_cast<uint64_t>(TIFFVStripSize64(tiff, std::min(rowsPerStrip, height - row)));
    }
    const tmsize_t decoded =
        tiled ? TIFFReadEncodedTile(tiff, k, buffer.get(), static_cast<tmsize_t>(expected))
              : TIFFReadEncodedStrip(tiff, k, buffer.get(), static_cast<tmsize_t>(expected));
    if (decoded < 0 || static_cast<uint64_t>(decoded) < expected)
      return std::string(tiled ? "tile " : "strip ") + std::to_string(k) + " of TIFF page " +
             std::to_string(page) + " decodes to " + std::to_string(decoded < 0 ? 0 : decoded) +
             " of its " + std::to_string(expected) + " bytes";
  }
  return std::string();
}

} // namespace

std::string checkTiffDirectoryChain(const std::string& file) {
  TiffLayout tiff;
  std::vector<uint64_t> directories;
  std::string broken; // the readers are asked first; they may not take the file for a TIFF
  return readLayout(file, tiff) ? directoryChain(tiff, directories, broken) : std::string();
}

std::string checkTiffFile(const std::string& file) {
  TiffLayout tiff;
  std::vector<uint64_t> directories;
  if (!readLayout(file, tiff))
    return std::string();
  std::string broken;
  std::string refusal = directoryChain(tiff, directories, broken);
  if (!refusal.empty())
    return refusal;
  if (!broken.empty())
    return broken;
  std::vector<unsigned> toDecode;
  Fields firstFields;
  std::string reduced; // the first reduced-resolution copy, if any
  for (unsigned page = 0; page < directories.size(); ++page) {
    const Fields fields = readFields(tiff, directories[page]);
    refusal = checkRequiredFields(fields, page);
    if (!refusal.empty())
      return refusal;
    if (page == 0)
      firstFields = fields;
    // Reduced-resolution copies (thumbnails) are not what the reader reads. It counts its
    // slices without them but places each page by its place in the chain, so a copy before a
    // page leaves a slice unfilled and moves the pages after it beyond the image.
    if ((first(fields, kSubfileType, 0) & 1) != 0) {
      if (reduced.empty())
        reduced = "TIFF page " + std::to_string(page) + " is a reduced-resolution copy";
      continue;
    }
    if (!reduced.empty())
      return reduced + " before page " + std::to_string(page) +
             ", which the reader would read into the wrong slice";
    refusal = checkLikeFirstPage(fields, firstFields, page);
    if (!refusal.empty())
      return refusal;
    bool compressed = false;
    refusal = checkPage(tiff, fields, page, compressed);
    if (!refusal.empty())
      return refusal;
    if (compressed)
      toDecode.push_back(page);
  }
  if (toDecode.empty())
    return std::string();
  TIFFSetErrorHandler(quietHandler);
  TIFFSetWarningHandler(quietHandler);
  std::unique_ptr<TIFF, TiffCloser> reader(TIFFOpen(file.c_str(), "r"));
  if (!reader)
    return std::string(); // the reader refuses it
  for (unsigned page : toDecode) {
    if (!TIFFSetDirectory(reader.get(), static_cast<tdir_t>(page)))
      return std::string();
    refusal = decodePage(reader.get(), page);
    if (!refusal.empty())
      return refusal;
  }
  return std::string();
}

} // namespace headercheck
