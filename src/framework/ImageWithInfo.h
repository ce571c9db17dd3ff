#pragma once

#include "itkImage.h"

#include <string>

using StoredImage = itk::Image<unsigned char, 3u>;

// An image slot or an image result: the stored 8-bit image (null when there is
// none) and a text that says where it came from. Only the image is written.
struct ImageWithInfo {
  StoredImage::Pointer itkImage;
  std::string info;
};
