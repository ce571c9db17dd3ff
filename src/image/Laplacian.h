#pragma once

#include "framework/ImageWithInfo.h"

// Laplacian of a float working copy, rescaled from its minimum and maximum to
// 0..255.
StoredImage::Pointer laplacianImage(StoredImage::Pointer image);
