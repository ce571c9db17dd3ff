#pragma once

#include "framework/ImageWithInfo.h"

#include <cstdint>
#include <functional>
#include <string>

// One image file read into the stored 8-bit form, in the calling process. The loader runs
// this in its reader child (io/ImageLoading.h); nothing else should call it on a file from
// outside, since the readers behind it trust what they read.
struct ImageRead {
  StoredImage::Pointer image;
  std::string info;
  // The range of a file read through the float path; 0 and 0 for an 8-bit file.
  float minimum = 0.0f;
  float maximum = 0.0f;
};

// A name the NIfTI library reads (.nii, .hdr, .img, each also with .gz, in any letter case).
// Its reader is asked about no other: for a name X of another format it would read the file
// X.nii, X.nii.gz, X.hdr or X.hdr.gz beside it.
bool isNiftiFamilyName(const std::string& file);

// Called once the header is known and checked, before any voxel is read, with the bytes
// of voxel data (all components, in the file's own type) and the voxels it announces.
using HeaderReadHook = std::function<void(uint64_t dataBytes, uint64_t voxels)>;

// Reads `file` (named `shownName` in the info text and in what is printed): asks the
// readers, checks the header and the data, reads the voxels (8-bit files as they are,
// signed ones shifted by 128, all others rescaled from their minimum and maximum to
// 0..255) and writes the info text. Returns false on a failure; `refusal` then holds the
// reason when the file itself is refused, and stays empty when no reader takes the file or
// ITK's error has been printed.
bool readImageFile(const std::string& file, const std::string& shownName, ImageRead* read,
                   std::string* refusal, const HeaderReadHook& headerRead = nullptr);
