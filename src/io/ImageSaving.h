#pragma once

#include "framework/ImageWithInfo.h"

// Writes the image of `result` as 8-bit voxels in the format that the file name
// selects. The files are written beside the output under names of their own and
// replace the output's files only when the whole write succeeded. On a failure
// prints why on standard output, leaves every file as it was and returns false.
bool saveImageItkFactory(const char* file, ImageWithInfo* result);
