#pragma once

#include "framework/ImageWithInfo.h"

// Holes of the objects of the image's maximum value (its minimum when
// blackObjects) filled with that value; the values are kept, not rescaled.
StoredImage::Pointer holeFilledImage(StoredImage::Pointer image, bool blackObjects);
