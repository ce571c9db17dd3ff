#pragma once

#include "framework/ImageWithInfo.h"

#include "itkIntTypes.h"

// Maximum over the ball of the radius, in voxels, rescaled to the stored form.
StoredImage::Pointer dilatedImage(StoredImage::Pointer image, itk::SizeValueType radius);
