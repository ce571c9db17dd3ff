#pragma once

#include "console/RunSettings.h"

// Puts the run-wide settings and slots back to their state before a run.
inline void resetRunSettings() {
  algorithm = input = inr = ing = inb = ina = itree = output = parameter = nullptr;
  fiducial_x = fiducial_y = fiducial_z = kFiducialNotGiven;
  verbose = false;
  threads = 0;
  isprinthelp = false;
  parameterList.clear();
  for (ImageWithInfo* slot : {&image, &imager, &imageg, &imageb, &imagea})
    *slot = ImageWithInfo();
  for (unsigned axis = 0; axis < 3; ++axis) {
    image_size[axis] = UINT32_MAX;
    voxel_spacing[axis] = -1.0;
  }
}
