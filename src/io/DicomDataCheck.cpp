// DICOM files, as GDCM reads them for ITK: GDCM reads pixel data that is cut
// short with no more than a warning, and ITK then hands on zeros or whatever its
// buffer held. GDCM reads the data set up to the pixel data; the pixel data
// element itself is measured here without being read.
//
// GDCM also reads the image's geometry (orientation, position, spacing) into arrays
// of a fixed length from values that may hold fewer numbers: what it then hands on
// is whatever memory held. Those values must hold their numbers whole.

#include "io/FormatHeaderChecks.h"
#include "io/HeaderFileAccess.h"

#include <gdcmDataSet.h>
#include <gdcmFile.h>
#include <gdcmReader.h>
#include <gdcmSequenceOfItems.h>
#include <gdcmTransferSyntax.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>

namespace headercheck {

namespace {

const gdcm::Tag kPixelData(0x7fe0, 0x0010);

// A value of the data set as text, or "" when it is missing.
std::string valueOf(const gdcm::DataSet& data, uint16_t group, uint16_t element) {
  const gdcm::Tag tag(group, element);
  if (!data.FindDataElement(tag))
    return std::string();
  const gdcm::ByteValue* value = data.GetDataElement(tag).GetByteValue();
  return value == nullptr ? std::string() : std::string(value->GetPointer(), value->GetLength());
}

// An unsigned short of a little-endian data set; `fallback` when it is missing.
bool unsignedShort(const gdcm::DataSet& data, uint16_t group, uint16_t element, uint64_t fallback,
                   uint64_t& value) {
  const std::string bytes = valueOf(data, group, element);
  if (bytes.empty()) {
    value = fallback;
    return fallback != 0;
  }
  if (bytes.size() < 2)
    return false;
  value = littleEndianAt(bytes, 0, 2);
  return true;
}

// The geometry values GDCM reads into arrays of a fixed length, wherever they lie
// (at the top, or in the functional groups of a multi-frame file).
struct GeometryValue {
  uint16_t group, element;
  const char* name;
  size_t numbers;
};
constexpr GeometryValue kGeometry[] = {
    {0x0020, 0x0037, "ImageOrientationPatient", 6},
    {0x0020, 0x0032, "ImagePositionPatient", 3},
    {0x0028, 0x0030, "PixelSpacing", 2},
};

// True when `text` is exactly `count` decimal numbers separated by backslashes, each
// one perhaps padded with blanks.
bool holdsNumbers(const std::string& text, size_t count) {
  size_t found = 0;
  for (size_t start = 0; start <= text.size(); ++found) {
    size_t end = text.find('\\', start);
    if (end == std::string::npos)
      end = text.size();
    const std::string number = trimmed(text.substr(start, end - start).c_str());
    char* stop = nullptr;
    const double value = std::strtod(number.c_str(), &stop);
    if (number.empty() || *stop != '\0' || !std::isfinite(value))
      return false;
    start = end + 1;
  }
  return found == count;
}

// The first geometry value of `data` or of the data sets nested in it that does not
// hold its numbers whole, as the reason; "" when all do.
std::string brokenGeometry(const gdcm::DataSet& data, unsigned depth = 0) {
  for (const gdcm::DataElement& element : data.GetDES()) {
    const gdcm::Tag& tag = element.GetTag();
    for (const GeometryValue& value : kGeometry) {
      if (tag != gdcm::Tag(value.group, value.element))
        continue;
      const gdcm::ByteValue* bytes = element.GetByteValue();
      const std::string text =
          bytes == nullptr ? std::string() : std::string(bytes->GetPointer(), bytes->GetLength());
      const std::string shown = trimmed(text);
      if (!holdsNumbers(text, value.numbers))
        return "its " + std::string(value.name) +
               (shown.empty() ? std::string(" is empty") : " " + visible(shown)) + ", not " +
               std::to_string(value.numbers) + " numbers";
    }
    // Sequences nest a few levels deep in real files; deeper ones are the reader's.
    if (depth < 8) {
      const gdcm::SmartPointer<gdcm::SequenceOfItems> items = element.GetValueAsSQ();
      if (items) {
        for (size_t k = 1; k <= items->GetNumberOfItems(); ++k) {
          const std::string reason =
              brokenGeometry(items->GetItem(k).GetNestedDataSet(), depth + 1);
          if (!reason.empty())
            return reason;
        }
      }
    }
  }
  return std::string();
}

// Where the value of the pixel data element starts, and its length as its header gives
// it (0xffffffff: encapsulated frames).
struct PixelDataPlace {
  uint64_t valueStart;
  uint64_t length;
};

// The pixel data element whose header ends at `valueStart`: its tag, in explicit VR
// its VR and two zero bytes, then its length in four bytes. GDCM also takes an element
// in implicit VR where the transfer syntax says explicit, so both forms are taken.
std::optional<PixelDataPlace> pixelDataEndingAt(const std::string& file, uint64_t valueStart) {
  for (uint64_t headerBytes : {12u, 8u}) {
    if (valueStart < headerBytes)
      continue;
    const std::string head = readBytes(file, valueStart - headerBytes, headerBytes);
    if (head.size() == headerBytes && littleEndianAt(head, 0, 2) == 0x7fe0 &&
        littleEndianAt(head, 2, 2) == 0x0010 &&
        (headerBytes == 8 || littleEndianAt(head, 6, 2) == 0))
      return PixelDataPlace{valueStart, littleEndianAt(head, headerBytes - 4, 4)};
  }
  return std::nullopt;
}

// The last pixel data element in the file whose header gives `length`, found by
// reading the file through.
std::optional<PixelDataPlace> findPixelData(const std::string& file, uint64_t fileSize,
                                            uint32_t length) {
  constexpr uint64_t kChunk = 1 << 20, kOverlap = 12;
  std::optional<PixelDataPlace> found;
  for (uint64_t at = 0; at < fileSize; at += kChunk) {
    const std::string bytes = readBytes(file, at, kChunk + kOverlap);
    for (size_t k = 0; k + 8 <= bytes.size() && k < kChunk; ++k) {
      if (littleEndianAt(bytes, k, 2) != 0x7fe0 || littleEndianAt(bytes, k + 2, 2) != 0x0010)
        continue;
      if (littleEndianAt(bytes, k + 4, 4) == length)
        found = PixelDataPlace{at + k + 8, length};
      else if (k + 12 <= bytes.size() && littleEndianAt(bytes, k + 6, 2) == 0 &&
               littleEndianAt(bytes, k + 8, 4) == length)
        found = PixelDataPlace{at + k + 12, length};
    }
  }
  return found;
}

// The fragments of encapsulated pixel data from `at`: items up to the sequence
// delimiter. Returns the count, or "" with `cut` set when an item runs past the end.
uint64_t fragmentCount(const std::string& file, uint64_t at, uint64_t fileSize, bool& cut) {
  uint64_t items = 0;
  while (at + 8 <= fileSize) {
    const std::string item = readBytes(file, at, 8);
    if (item.size() < 8)
      break;
    const uint64_t group = littleEndianAt(item, 0, 2), element = littleEndianAt(item, 2, 2);
    if (group == 0xfffe && element == 0xe0dd)
      return items > 0 ? items - 1 : 0; // the first item is the table of frame offsets
    if (group != 0xfffe || element != 0xe000) {
      cut = true;
      return 0;
    }
    const uint64_t length = littleEndianAt(item, 4, 4);
    at += 8 + length;
    if (at > fileSize) {
      cut = true;
      return 0;
    }
    ++items;
  }
  // A file that ends after a whole item: GDCM takes the sequence as ended.
  cut = at != fileSize;
  return items > 0 ? items - 1 : 0;
}

} // namespace

std::string checkDicomFile(const std::string& file) {
  const auto fileSize = regularFileSize(file);
  if (!fileSize)
    return std::string();
  gdcm::Reader upToPixels;
  upToPixels.SetFileName(file.c_str());
  // With the pixel data among the tags to skip, GDCM stops just past its header.
  if (!upToPixels.ReadUpToTag(kPixelData, std::set<gdcm::Tag>{kPixelData}))
    return std::string(); // the reader refuses it
  const gdcm::File* dicom = &upToPixels.GetFile();
  // A deflated data set has no pixel data at a place in the file, and big-endian ones are
  // retired: their pixel data is left to GDCM, their geometry is not.
  const auto measurable = [](const gdcm::File& read) {
    const gdcm::TransferSyntax& syntax = read.GetHeader().GetDataSetTransferSyntax();
    return !syntax.IsEncoded() && syntax.GetSwapCode() != gdcm::SwapCode::BigEndian;
  };
  std::optional<PixelDataPlace> place =
      measurable(*dicom) ? pixelDataEndingAt(file, upToPixels.GetStreamCurrentPosition())
                         : std::nullopt;
  // GDCM reads some damaged data sets otherwise in whole than up to a tag: where the
  // partial read did not end at the pixel data (and for the data sets left to GDCM), the
  // file is read in whole as ITK's reader will read it, and the pixel data element is
  // found by its tag and length.
  gdcm::Reader whole;
  if (!place) {
    whole.SetFileName(file.c_str());
    if (!whole.Read() || !whole.GetFile().GetDataSet().FindDataElement(kPixelData))
      return std::string(); // the reader refuses it
    dicom = &whole.GetFile();
    const gdcm::VL length = dicom->GetDataSet().GetDataElement(kPixelData).GetVL();
    if (measurable(*dicom)) {
      place = findPixelData(file, *fileSize, length.IsUndefined() ? 0xffffffffu : uint32_t(length));
      if (!place)
        return "its pixel data element cannot be found in the file";
    }
  }
  // Text values, whatever the byte order.
  const std::string geometry = brokenGeometry(dicom->GetDataSet());
  if (!geometry.empty() || !place)
    return geometry;
  const gdcm::DataSet& data = dicom->GetDataSet();
  uint64_t rows = 0, columns = 0, samples = 0, bits = 0;
  if (!unsignedShort(data, 0x0028, 0x0010, 0, rows) ||
      !unsignedShort(data, 0x0028, 0x0011, 0, columns) ||
      !unsignedShort(data, 0x0028, 0x0002, 1, samples) ||
      !unsignedShort(data, 0x0028, 0x0100, 0, bits))
    return std::string(); // the reader refuses it
  int64_t frames = 1;
  const std::string framesText = valueOf(data, 0x0028, 0x0008);
  if (!framesText.empty() && (!readInteger(trimmed(framesText.c_str()), frames) || frames < 1))
    return "NumberOfFrames is " + visible(trimmed(framesText.c_str())) +
           ", not a count of at least 1";

  const uint64_t dataStart = place->valueStart;
  const uint64_t length = place->length;
  if (length == 0xffffffff) {
    // Encapsulated (compressed) frames: decoding them is the reader's whole work,
    // so only their place is checked: every fragment whole, at least one a frame.
    bool cut = false;
    const uint64_t fragments = fragmentCount(file, dataStart, *fileSize, cut);
    if (cut)
      return "its compressed pixel data is cut short";
    if (fragments < static_cast<uint64_t>(frames))
      return "its compressed pixel data holds " + std::to_string(fragments) + " fragments for " +
             std::to_string(frames) + " frames";
    return std::string();
  }
  // Two samples a pixel in the 4:2:2 forms, whatever SamplesPerPixel says.
  const std::string photometric = trimmed(valueOf(data, 0x0028, 0x0004).c_str());
  if (samples == 3 && (photometric == "YBR_FULL_422" || photometric == "YBR_PARTIAL_422"))
    samples = 2;
  uint64_t announced = rows;
  if (!multiplyInto(announced, columns) || !multiplyInto(announced, uint64_t(frames)) ||
      !multiplyInto(announced, samples) || !multiplyInto(announced, bits))
    return "the image size does not fit 64 bits";
  announced = (announced + 7) / 8;
  const uint64_t present = std::min(length, *fileSize > dataStart ? *fileSize - dataStart : 0);
  return present < announced ? shortDataReason(announced, present) : std::string();
}

} // namespace headercheck
