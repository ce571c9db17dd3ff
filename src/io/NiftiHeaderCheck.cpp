// NIfTI-1 and Analyze 7.5 headers, read the way ITK's NIfTI library reads them:
// which file holds the header and which the voxels, where the voxels start, how
// many bytes they take.

#include "io/FormatHeaderChecks.h"
#include "io/HeaderFileAccess.h"
#include "util/NumberFormat.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace headercheck {

namespace {

constexpr size_t kHeaderBytes = 348;
// The header and the four bytes that tell whether extensions follow.

// The header's fields at their fixed places, in the file's byte order.
class NiftiFields {
public:
  NiftiFields(const std::string& bytes, bool swapped) : bytes(bytes), swapped(swapped) {}

  int16_t int16(size_t at) const { return field<int16_t>(at); }
  float float32(size_t at) const { return field<float>(at); }

private:
  template <typename Value> Value field(size_t at) const {
    unsigned char b[sizeof(Value)];
    std::memcpy(b, bytes.data() + at, sizeof b);
    if (swapped)
      std::reverse(b, b + sizeof b);
    Value value;
    std::memcpy(&value, b, sizeof b);
    return value;
  }

  const std::string& bytes;
  bool swapped;
};

enum Offset : size_t {
  kDim = 40,
  kDatatype = 70,
  kPixdim = 76,
  kVoxOffset = 108,
  kSclSlope = 112,
  kSclInter = 116,
  kQformCode = 252,
  kSformCode = 254,
  kQuaternB = 256,
  kSrowX = 280,
  kMagic = 344,
};

// Bytes per voxel of the NIfTI data types; 0 for a code the library rejects.
unsigned bytesPerVoxel(int16_t datatype) {
  switch (datatype) {
  case 2:   // UINT8
  case 256: // INT8
    return 1;
  case 4:   // INT16
  case 512: // UINT16
    return 2;
  case 8:    // INT32
  case 16:   // FLOAT32
  case 768:  // UINT32
  case 2304: // RGBA32
    return 4;
  case 128: // RGB24
    return 3;
  case 32:   // COMPLEX64
  case 64:   // FLOAT64
  case 1024: // INT64
  case 1280: // UINT64
    return 8;
  case 1536: // FLOAT128
  case 1792: // COMPLEX128
    return 16;
  case 2048: // COMPLEX256
    return 32;
  default:
    return 0;
  }
}

// The library replaces a non-finite scaling value by 0.
double fixedFloat(float value) {
  return std::isfinite(value) ? value : 0.0;
}

// ITK takes a slope of 0 for 1 and then scales unless the pair is the identity.
bool rescales(double slope, double intercept) {
  const double epsilon = std::numeric_limits<double>::epsilon();
  if (std::fabs(slope) <= epsilon)
    slope = 1.0;
  return std::fabs(slope - 1.0) > epsilon || std::fabs(intercept) > epsilon;
}

// The files the library opens for a name: the header (.nii or .hdr) and the
// voxels (.nii or .img), an uncompressed file first, then its .gz form, in the
// letter case of the name given.
struct NiftiFiles {
  std::string header;
  std::string voxels;
  bool oneFile = false;
};

std::string firstExisting(const std::string& base, const std::string& extension) {
  for (const char* suffix : {"", ".gz", ".GZ"})
    if (regularFileSize(base + extension + suffix))
      return base + extension + suffix;
  return std::string();
}

bool niftiFiles(const std::string& file, NiftiFiles& files) {
  std::string name = file;
  if (endsWithNoCase(name, ".gz"))
    name.resize(name.size() - 3);
  if (name.size() < 4)
    return false;
  const std::string extension = name.substr(name.size() - 4);
  const std::string base = name.substr(0, name.size() - 4);
  const bool upper = std::isupper(static_cast<unsigned char>(extension[1])) != 0;
  if (endsWithNoCase(extension, ".nii")) {
    files.header = files.voxels = firstExisting(base, extension);
    files.oneFile = true;
  } else if (endsWithNoCase(extension, ".hdr") || endsWithNoCase(extension, ".img")) {
    files.header = firstExisting(base, upper ? ".HDR" : ".hdr");
    files.voxels = firstExisting(base, upper ? ".IMG" : ".img");
  } else {
    return false;
  }
  return !files.header.empty() && !files.voxels.empty();
}

} // namespace

std::string checkNiftiHeader(const std::string& file) {
  NiftiFiles files;
  if (!niftiFiles(file, files))
    return std::string();
  // The library reads a .gz name through zlib and any other name as it is, whatever
  // the file's first bytes.
  const std::string bytes = endsWithNoCase(files.header, ".gz")
                                ? gzipReadBytes(files.header, kHeaderBytes)
                                : readBytes(files.header, 0, kHeaderBytes);
  if (bytes.size() < kHeaderBytes)
    return std::string();

  // The library tells the byte order by dim[0], which lies in 1..7.
  bool swapped = false;
  if (NiftiFields(bytes, false).int16(kDim) < 1 || NiftiFields(bytes, false).int16(kDim) > 7)
    swapped = true;
  const NiftiFields header(bytes, swapped);
  const int dimensions = header.int16(kDim);
  if (dimensions < 1 || dimensions > 7)
    return std::string();
  const unsigned voxelBytes = bytesPerVoxel(header.int16(kDatatype));
  if (voxelBytes == 0)
    return std::string();

  // The orientation ITK computes from these goes through a matrix library that
  // aborts on non-finite values and may never return on huge ones.
  for (int axis = 1; axis <= std::min(dimensions, 3); ++axis)
    if (!plausibleGeometry(header.float32(kPixdim + 4 * axis)))
      return "the voxel spacing (pixdim) is not a finite number of plausible size";
  if (header.int16(kQformCode) > 0)
    for (size_t k = 0; k < 6; ++k)
      if (!plausibleGeometry(header.float32(kQuaternB + 4 * k)))
        return "the qform orientation is not made of finite numbers of plausible size";
  if (header.int16(kSformCode) > 0)
    for (size_t k = 0; k < 12; ++k)
      if (!plausibleGeometry(header.float32(kSrowX + 4 * k)))
        return "the sform orientation is not made of finite numbers of plausible size";

  // ITK scales RGB voxels as if each colour were a voxel and reads past its buffer.
  const int16_t datatype = header.int16(kDatatype);
  if ((datatype == 128 || datatype == 2304) &&
      rescales(fixedFloat(header.float32(kSclSlope)), fixedFloat(header.float32(kSclInter))))
    return "RGB voxels with an intensity scaling (scl_slope, scl_inter) are not read";

  // The library would count an axis of size 0 or less as 1 and read what is not there.
  uint64_t announced = voxelBytes;
  for (int axis = 1; axis <= dimensions; ++axis) {
    const int16_t size = header.int16(kDim + 2 * axis);
    if (size < 1)
      return "dim[" + std::to_string(axis) + "] is " + std::to_string(size) +
             ", not a size of at least 1";
    if (!multiplyInto(announced, static_cast<uint64_t>(size)))
      return "the image size does not fit 64 bits";
  }

  // Where the voxels start: in a .nii at vox_offset, which lies beyond the header (the
  // library would read an offset below 348 or a negative one as 348, and take what
  // lies there for voxels); in an .img at
  // vox_offset, or at the end when it is negative. The library takes the offset as
  // a 32-bit integer: it reads any other value from the wrong place.
  const float voxOffset = header.float32(kVoxOffset);
  if (!std::isfinite(voxOffset))
    return "its vox_offset is not a finite number";
  if (files.oneFile && voxOffset < 0.0f)
    return "its vox_offset " + formatNumber(voxOffset) + " is not an offset in the file";
  if (files.oneFile && voxOffset < static_cast<float>(kHeaderBytes))
    return "its vox_offset " + formatNumber(voxOffset) + " lies inside its " +
           std::to_string(kHeaderBytes) + "-byte header";
  const bool compressed = endsWithNoCase(files.voxels, ".gz");
  const uint64_t fileSize = regularFileSize(files.voxels).value_or(0);
  const auto beyond = [&](uint64_t length, const char* what) {
    return "its vox_offset " + formatNumber(voxOffset) + " lies beyond the " +
           std::to_string(length) + " bytes " + what;
  };
  if (!compressed && voxOffset > static_cast<double>(fileSize))
    return beyond(fileSize, "of the file");
  if (voxOffset >= 2147483648.0f)
    return "its vox_offset " + formatNumber(voxOffset) + " is more than the library can read from";
  const bool atEnd = !files.oneFile && voxOffset < 0.0f;
  const uint64_t start = atEnd ? 0 : static_cast<uint64_t>(voxOffset);
  if (!compressed && start > fileSize)
    return beyond(fileSize, "of the file");

  // The library turns NaN and infinite float voxels into 0: they must be found
  // where they lie.
  const bool isFloat = datatype == 16 || datatype == 32 || datatype == 64 || datatype == 1792;
  const unsigned floatBytes = datatype == 16 || datatype == 32 ? 4 : 8;
  if (!compressed) {
    const uint64_t present = atEnd ? fileSize : fileSize - start;
    if (present < announced)
      return shortDataReason(announced, present);
    if (!isFloat)
      return std::string();
    const uint64_t from = atEnd ? fileSize - announced : start;
    NonFiniteScan scan(from, from + announced, floatBytes, swapped);
    readRange(files.voxels, from, announced, scan.sink());
    return scan.found() ? kNonFiniteVoxels : std::string();
  }
  if (atEnd)
    return std::string(); // the library refuses a compressed file read from its end
  if (!compressedCanHold(fileSize, start + announced))
    return implausibleCompressionReason(announced, fileSize);
  NonFiniteScan scan(start, start + announced, floatBytes, swapped);
  const uint64_t readable =
      gzipReadableLength(files.voxels, start + announced, isFloat ? scan.sink() : ByteSink());
  if (start > readable)
    return beyond(readable, "the file inflates to");
  if (readable - start < announced)
    return shortDataReason(announced, readable - start);
  return scan.found() ? kNonFiniteVoxels : std::string();
}

} // namespace headercheck
