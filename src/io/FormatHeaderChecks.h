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

// PNG, whatever the file's name: libpng aborts the process on an error inside
// ITK's PNG reader.
std::string checkPngFile(const std::string& file);

// Every format, once ITK has read the header: the size, the geometry, and for
// the formats that store raw voxels at a known place, the data length.
std::string checkImageInformation(const std::string& file, const itk::ImageIOBase& io);

// The reasons shared by several formats.
std::string shortDataReason(uint64_t announced, uint64_t present);
std::string implausibleCompressionReason(uint64_t announced, uint64_t compressed);

} // namespace headercheck
