#pragma once

#include "framework/ImageWithInfo.h"

// 255 where lower <= value <= upper, else 0, rescaled to the stored form (a
// constant result becomes all 0). ITK refuses lower > upper.
StoredImage::Pointer thresholdedImage(StoredImage::Pointer image, unsigned char lower,
                                      unsigned char upper);
