// DICOM files, as GDCM reads them for ITK: GDCM reads pixel data that is cut
// short with no more than a warning, and ITK then hands on zeros or whatever its
// buffer held. GDCM reads the data set up to the pixel data; the pixel data
// element itself is measured here without being read.

#include "io/FormatHeaderChecks.h"
#include "io/HeaderFileAccess.h"

#include <gdcmDataSet.h>
#include <gdcmFile.h>
#include <gdcmReader.h>
#include <gdcmTransferSyntax.h>

#include <set>

namespace headercheck {

namespace {

const gdcm::Tag kPixelData(0x7fe0, 0x0010);

uint64_t littleEndian(const std::string& bytes, size_t at, size_t size) {
  uint64_t value = 0;
  for (size_t k = size; k-- > 0;)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + k]);
  return value;
}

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
  value = littleEndian(bytes, 0, 2);
  return true;
}

// The fragments of encapsulated pixel data from `at`: items up to the sequence
// delimiter. Returns the count, or "" with `cut` set when an item runs past the end.
uint64_t fragmentCount(const std::string& file, uint64_t at, uint64_t fileSize, bool& cut) {
  uint64_t items = 0;
  while (at + 8 <= fileSize) {
    const std::string item = readBytes(file, at, 8);
    if (item.size() < 8)
      break;
    const uint64_t group = littleEndian(item, 0, 2), element = littleEndian(item, 2, 2);
    if (group == 0xfffe && element == 0xe0dd)
      return items > 0 ? items - 1 : 0; // the first item is the table of frame offsets
    if (group != 0xfffe || element != 0xe000) {
      cut = true;
      return 0;
    }
    const uint64_t length = littleEndian(item, 4, 4);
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
  gdcm::Reader reader;
  reader.SetFileName(file.c_str());
  // With the pixel data among the tags to skip, GDCM stops just past its header.
  if (!reader.ReadUpToTag(kPixelData, std::set<gdcm::Tag>{kPixelData}))
    return std::string(); // the reader refuses it
  const gdcm::File& dicom = reader.GetFile();
  const gdcm::TransferSyntax& syntax = dicom.GetHeader().GetDataSetTransferSyntax();
  // A deflated data set has no pixel data at a place in the file, and big-endian
  // ones are retired: both are left to GDCM.
  if (syntax.IsEncoded() || syntax.GetSwapCode() != gdcm::SwapCode::LittleEndian)
    return std::string();
  const gdcm::DataSet& data = dicom.GetDataSet();
  uint64_t rows = 0, columns = 0, samples = 0, bits = 0;
  if (!unsignedShort(data, 0x0028, 0x0010, 0, rows) ||
      !unsignedShort(data, 0x0028, 0x0011, 0, columns) ||
      !unsignedShort(data, 0x0028, 0x0002, 1, samples) ||
      !unsignedShort(data, 0x0028, 0x0100, 0, bits))
    return std::string(); // the reader refuses it
  int64_t frames = 1;
  const std::string framesText = valueOf(data, 0x0028, 0x0008);
  if (!framesText.empty() && (!readInteger(trimmed(framesText.c_str()), frames) || frames < 1))
    return "NumberOfFrames is " + trimmed(framesText.c_str()) + ", not a count of at least 1";

  // The pixel data element: its tag, in explicit VR its VR and two zero bytes,
  // then its length in four bytes.
  const uint64_t dataStart = reader.GetStreamCurrentPosition();
  const uint64_t headerBytes = syntax.IsExplicit() ? 12 : 8;
  if (dataStart < headerBytes)
    return std::string();
  const std::string head = readBytes(file, dataStart - headerBytes, headerBytes);
  if (head.size() < headerBytes || littleEndian(head, 0, 2) != 0x7fe0 ||
      littleEndian(head, 2, 2) != 0x0010)
    return std::string(); // no pixel data: the reader refuses it
  const uint64_t length = littleEndian(head, headerBytes - 4, 4);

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
