#pragma once

#include "framework/ObTool.h"

// Thins the main binary image to a one-voxel-thick skeleton and writes it as an
// image of 255 on the skeleton and 0 elsewhere.
class SkeletonFromBinary : private ObTool {
public:
  SkeletonFromBinary() : ObTool("SkeletonFromBinary") {}

private:
  void initialize() override;
  bool runMethod() override;
};
