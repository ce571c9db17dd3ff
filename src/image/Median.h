#pragma once

#include "framework/ImageWithInfo.h"

#include "itkIntTypes.h"

// Median of the (2r+1)^3 box around every voxel, rescaled to the stored form.
StoredImage::Pointer medianImage(StoredImage::Pointer image, itk::SizeValueType radius);
