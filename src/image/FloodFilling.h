#pragma once

#include "framework/ImageWithInfo.h"

#include "itkIndex.h"

// The region of values in [lower, upper] that is face-connected to the seed,
// rescaled to the stored form. A seed outside the image, or whose own value is
// out of range, grows nothing (all 0).
StoredImage::Pointer floodFilledImage(StoredImage::Pointer image, const itk::Index<3u>& seed,
                                      unsigned char lower, unsigned char upper);
