#pragma once

#include "framework/ImageWithInfo.h"

#include "itkIntTypes.h"

// Minimum over the ball of the radius, in voxels, rescaled to the stored form.
StoredImage::Pointer erodedImage(StoredImage::Pointer image, itk::SizeValueType radius);
