#pragma once

#include <cstddef>
#include <string>

namespace itk {
class ImageIOBase;
}

// ITK's readers trust the headers they are handed: a damaged or hostile header
// can abort the process, make it spin, read past a buffer, or fill the missing
// voxels with zeros or with whatever memory held. This reads the header of
// `file` through `io` (ReadImageInformation) only after checking it for the
// formats whose header layout is known (NIfTI and Analyze, MetaImage, NRRD), and
// then checks what ITK reports for every format: a size of at least 1 on every
// axis, a finite geometry, and voxel data as long as the header announces.
// Returns an empty text when the file may be read, otherwise the one-line
// reason it is refused. ITK's own errors are thrown as usual.
std::string readCheckedImageInformation(const char* file, itk::ImageIOBase* io);

// The checks that decode the file's data to judge it, made once its header is read and
// checked and the memory the image needs is allowed: a JPEG is decoded once through
// libjpeg. Returns an empty text when the file may be read, otherwise the reason.
std::string checkImageData(const char* file, const itk::ImageIOBase& io);

// What must be known before any reader is asked whether it can read the file:
// every reader is asked, whatever the file's name, and some of them never return
// from a hostile file. Returns an empty text or the reason the file is refused.
std::string checkBeforeReaders(const char* file);

// The voxels of a file read as float, before they are rescaled: a NaN or an
// infinity has no place on the 0..255 scale (and its conversion is undefined).
// Returns an empty text when every value is finite, otherwise the reason.
std::string checkVoxelValues(const float* voxels, size_t count);
