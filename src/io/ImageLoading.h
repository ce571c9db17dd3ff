#pragma once

#include "framework/ImageWithInfo.h"

// Reads a file of any registered format into the stored 8-bit form: 8-bit files
// as they are (signed ones shifted by 128), all others rescaled from their
// minimum and maximum to 0..255. Fills the slot's image and info text; on a
// failure the slot keeps what it held.
bool loadImageItkFactory(const char* file, ImageWithInfo* slot);

// loadImageItkFactory, then the checks against the first image of the run: a
// size mismatch fails, a spacing mismatch only warns.
bool loadImage(const char* file, ImageWithInfo* slot);
