#pragma once

// The checks of one image format each, made before ITK reads the file. Each
// returns an empty text when the file may be handed to ITK, otherwise the one-line
// reason it is refused. A header that the check cannot make sense of is left to
// ITK's reader, which refuses it itself.

#include <string>

namespace itk {
class ImageIOBase;
}

namespace headercheck {

// NIfTI-1 and Analyze 7.5 (.nii, .nii.gz, .hdr/.img and their .gz forms).
std::string checkNiftiHeader(const std::string& file);

// MetaImage (.mha, .mhd).
std::string checkMetaImageHeader(const std::string& file);

// NRRD (.nrrd, .nhdr).
std::string checkNrrdHeader(const std::string& file);

// PNG, whatever the file's name: decoded once, for a reason where ITK's reader
// would abort (a damaged header) or throw a bare error (damaged image data).
std::string checkPngFile(const std::string& file);

// TIFF and LSM: a directory chain that libtiff reads whole, pages in the first
// page's shape, and the strips or tiles of every page against the image they must
// hold, and where they lie.
std::string checkTiffFile(const std::string& file);

// Any file that begins as a TIFF does, whatever its name: a directory chain that
// loops, which ITK's TIFF library would follow for ever while the readers are
// asked about the file.
std::string checkTiffDirectoryChain(const std::string& file);

// BMP: the headers against the file, the rows the image needs, and RLE8 data decoded to
// every pixel of the image and none outside it.
std::string checkBmpFile(const std::string& file);

// JPEG: the file decoded once through libjpeg, which must neither fail nor warn. Made
// once the memory that the image's size asks for is allowed.
std::string checkJpegFile(const std::string& file);

// DICOM (GDCM): the pixel data element against rows, columns, frames and samples.
std::string checkDicomFile(const std::string& file);

// HDF5 and MINC-2: the other files a data set's values would be read from.
std::string checkHdf5File(const std::string& file);

// HDF5 and MINC-2, once ITK has read the header: the image's data set holds the voxel
// values (all components) the header announces, in the file.
std::string checkHdf5Values(const std::string& file, bool minc, uint64_t announcedValues);

// Bio-Rad (.pic): the header and the voxels.
std::string checkBioRadHeader(const std::string& file);

// Stimulate (.spr): the data file that stimFileName names.
std::string checkStimulateHeader(const std::string& file);

// Every format, once ITK has read the header: the size, the geometry, and for
// the formats that store raw voxels at a known place, the data length.
std::string checkImageInformation(const std::string& file, const itk::ImageIOBase& io);

// The reasons shared by several formats.
inline constexpr char kNonFiniteVoxels[] = "its voxel values are not all finite numbers";
std::string shortDataReason(uint64_t announced, uint64_t present);
std::string implausibleCompressionReason(uint64_t announced, uint64_t compressed);

} // namespace headercheck
