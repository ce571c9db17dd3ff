#pragma once

#include "framework/ImageWithInfo.h"

#include "itkIntTypes.h"

// The image minus its opening by the ball of the radius in voxels (white), or
// its closing minus the image (black), as floats rescaled to 0..255.
StoredImage::Pointer topHatImage(StoredImage::Pointer image, bool black, itk::SizeValueType radius);
