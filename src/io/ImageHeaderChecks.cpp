/*
 * Decides whether an image file may be read, returning an empty text to accept it or a one-line
 * reason to refuse it. readCheckedImageInformation first runs a format-specific check of the raw
 * file, chosen by the reader's class name, and only then lets the reader parse the header.
 * checkImageInformation then validates what the reader reports: sizes, byte totals, geometry, and
 * whether the file is long enough for the voxel data the header announces. checkBeforeReaders,
 * checkImageData and checkVoxelValues hook further checks into earlier and later stages of
 * loading.
 */
#include "io/ImageHeaderChecks.h"

#include "io/FormatHeaderChecks.h"
#include "io/HeaderFileAccess.h"

#include "itkImageIOBase.h"
#include "itkVTKImageIO.h"

#include <cmath>
#include <cstring>

namespace headercheck {

// Both counts are in bytes of voxel data; `present` excludes any header.
std::string shortDataReason(uint64_t announced, uint64_t present) {
  return "its header announces " + std::to_string(announced) +
         " bytes of voxel data, the file holds " + std::to_string(present);
}

std::string implausibleCompressionReason(uint64_t announced, uint64_t compressed) {
  return "its header announces " + std::to_string(announced) + " bytes of voxel data, more than " +
         std::to_string(compressed) + " compressed bytes can hold";
}

namespace {

// MRC: a 1024-byte header and an extended header of nsymbt bytes (at byte 92),
// in either byte order.
uint64_t mrcDataStart(const std::string& file, uint64_t fileSize) {
  // The word is decoded in both byte orders because the file's order is not known yet.
  const std::string word = readBytes(file, 92, 4);
  // A file too short to hold the word is treated as having no extended header.
  if (word.size() < 4)
    return 1024;
  uint32_t little = 0, big = 0;
  for (int k = 3; k >= 0; --k)
    little = (little << 8) | static_cast<unsigned char>(word[static_cast<size_t>(k)]);
  for (int k = 0; k < 4; ++k)
    big = (big << 8) | static_cast<unsigned char>(word[static_cast<size_t>(k)]);
  // Example: bytes 00 00 04 00 give little = 262144 and big = 1024; in a 10000-byte file only big
  // fits, so the data starts at 2048. If neither order fits, the extended header counts as empty.
  const uint64_t extended = little <= fileSize ? little : (big <= fileSize ? big : 0);
  return 1024 + extended;
}

// The formats that keep raw voxels at a known place in the file they read.
std::string checkRawDataLength(const std::string& file, const itk::ImageIOBase& io,
                               uint64_t announced, uint64_t values) {
  const std::string format = io.GetNameOfClass();
  const auto size = regularFileSize(file);
  if (!size)
    return std::string();
  uint64_t start = 0;
  if (format == "GiplImageIO" && endsWithNoCase(file, ".gz")) {
    // The same, through zlib: counted by one inflating pass that keeps nothing.
    if (!compressedCanHold(*size, 256 + announced))
      return implausibleCompressionReason(announced, *size);
    const uint64_t inflated = gzipReadableLength(file, 256 + announced);
    // The 256 header bytes are taken off the inflated length, clamped at zero.
    const uint64_t present = inflated > 256 ? inflated - 256 : 0;
    return present < announced ? shortDataReason(announced, present) : std::string();
  } else if (format == "GiplImageIO") {
    start = 256; // GIPL: a header of 256 bytes, then the voxels
  } else if (format == "MRCImageIO") {
    start = mrcDataStart(file, *size);
  } else if (format == "VTKImageIO") {
    // The class name matched above, so `io` is a VTKImageIO.
    start = static_cast<const itk::VTKImageIO&>(io).GetHeaderSize();
    if (io.GetFileType() == itk::IOFileEnum::ASCII) {
      // Every value counted, as far as the file holds numbers.
      const uint64_t numbers = leadingNumberCount(file, start, values);
      return numbers < values ? "the file holds " + std::to_string(numbers) + " of the " +
                                    std::to_string(values) + " voxel values its header announces"
                              : std::string();
    }
  } else {
    // Other formats get no length check here.
    return std::string();
  }
  // A file shorter than its header counts as holding zero data bytes.
  const uint64_t present = *size > start ? *size - start : 0;
  return present < announced ? shortDataReason(announced, present) : std::string();
}

} // namespace

std::string checkImageInformation(const std::string& file, const itk::ImageIOBase& io) {
  const unsigned dimensions = io.GetNumberOfDimensions();
  if (dimensions < 1)
    return "the image has no dimensions";
  // `values` becomes components times every axis size, and `announced` that times the component
  // size. Example: 3 components over 256×256×10 give 1966080 values, and with 2-byte components
  // 3932160 bytes. Either product overflowing 64 bits refuses the file.
  uint64_t values = io.GetNumberOfComponents();
  if (values < 1)
    return "the image has no components per voxel";
  for (unsigned axis = 0; axis < dimensions; ++axis) {
    if (io.GetDimensions(axis) < 1)
      return "the image size is 0 along axis " + std::to_string(axis);
    if (!multiplyInto(values, io.GetDimensions(axis)))
      return "the image size does not fit 64 bits";
  }
  uint64_t announced = values;
  if (!multiplyInto(announced, io.GetComponentSize()))
    return "the image size does not fit 64 bits";

  // A non-finite or huge spacing, origin or direction makes ITK's matrix
  // library abort or spin when the reader sets up the image's geometry.
  for (unsigned axis = 0; axis < dimensions; ++axis) {
    if (!plausibleGeometry(io.GetSpacing(axis)))
      return "the voxel spacing is not a finite number of plausible size";
    if (!plausibleGeometry(io.GetOrigin(axis)))
      return "the image origin is not a finite number of plausible size";
    for (double cosine : io.GetDirection(axis))
      if (!plausibleGeometry(cosine))
        return "the image orientation is not made of finite numbers of plausible size";
  }
  // `values` and `announced` are needed separately because ASCII VTK counts numbers, not bytes.
  return checkRawDataLength(file, io, announced, values);
}

} // namespace headercheck

std::string readCheckedImageInformation(const char* file, itk::ImageIOBase* io) {
  const std::string format = io->GetNameOfClass();
  std::string refusal;
  // These checks run on the raw file before ReadImageInformation, which is the step that parses
  // the header.
  if (format == "NiftiImageIO")
    refusal = headercheck::checkNiftiHeader(file);
  else if (format == "MetaImageIO")
    refusal = headercheck::checkMetaImageHeader(file);
  else if (format == "NrrdImageIO")
    refusal = headercheck::checkNrrdHeader(file);
  else if (format == "PNGImageIO")
    refusal = headercheck::checkPngFile(file);
  else if (format == "TIFFImageIO" || format == "LSMImageIO")
    refusal = headercheck::checkTiffFile(file);
  else if (format == "GDCMImageIO")
    refusal = headercheck::checkDicomFile(file);
  else if (format == "BMPImageIO")
    refusal = headercheck::checkBmpFile(file);
  else if (format == "HDF5ImageIO" || format == "MINCImageIO")
    refusal = headercheck::checkHdf5File(file);
  else if (format == "StimulateImageIO")
    refusal = headercheck::checkStimulateHeader(file);
  else if (format == "BioRadImageIO")
    refusal = headercheck::checkBioRadHeader(file);
  if (!refusal.empty())
    return refusal;
  io->SetFileName(file);
  io->ReadImageInformation();
  refusal = headercheck::checkImageInformation(file, *io);
  // HDF5 and MINC values are checked only once the generic checks pass, using the component count
  // the reader reports.
  if (refusal.empty() && (format == "HDF5ImageIO" || format == "MINCImageIO"))
    refusal =
        headercheck::checkHdf5Values(file, format == "MINCImageIO", io->GetImageSizeInComponents());
  return refusal;
}

std::string checkImageData(const char* file, const itk::ImageIOBase& io) {
  const std::string format = io.GetNameOfClass();
  // Only JPEG data is decoded here; every other format is accepted at this stage.
  return format == "JPEGImageIO" ? headercheck::checkJpegFile(file) : std::string();
}

std::string checkBeforeReaders(const char* file) {
  return headercheck::checkTiffDirectoryChain(file);
}

std::string checkVoxelValues(const float* voxels, size_t count) {
  bool finite = true;
  // The loop scans every value without stopping early and refuses if any one is non-finite.
  for (size_t k = 0; k < count; ++k)
    finite &= std::isfinite(voxels[k]);
  return finite ? std::string() : headercheck::kNonFiniteVoxels;
}
