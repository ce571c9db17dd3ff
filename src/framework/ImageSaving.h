#pragma once

#include "framework/ImageWithInfo.h"

// Writes the image of `result` as 8-bit voxels in the format that the file name
// selects. On a failure prints the writer's error on standard output, leaves
// no partly written new file behind and returns false.
bool saveImageItkFactory(const char* file, ImageWithInfo* result);
