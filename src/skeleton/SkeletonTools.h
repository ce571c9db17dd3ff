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

// Traces the main skeleton image into a vessel tree, from the fiducial point's
// component when one is given, and writes the tree.
class TreeFromSkeleton : private ObTool {
public:
  TreeFromSkeleton() : ObTool("TreeFromSkeleton") {}

private:
  void initialize() override;
  bool runMethod() override;
};

// Doubles the main binary image along every axis, thins it and traces the skeleton
// into a vessel tree in the input's physical frame, and writes the tree.
class TreeFromUpsizedBinary : private ObTool {
public:
  TreeFromUpsizedBinary() : ObTool("TreeFromUpsizedBinary") {}

private:
  void initialize() override;
  bool runMethod() override;
};
