/*
 * Declares six tools, each running one ITK filter on an 8-bit working copy of the main image. Each
 * class passes its tool name to the ObTool constructor and keeps its initialize and runMethod
 * overrides private.
 */
#pragma once

#include "framework/ObTool.h"

// Tools that run one ITK filter on an 8-bit working copy of the main image.

class Thresholding : private ObTool {
public:
  Thresholding() : ObTool("Thresholding") {}

private:
  void initialize() override;
  bool runMethod() override;
};

class FloodFilling : private ObTool {
public:
  FloodFilling() : ObTool("FloodFilling") {}

private:
  void initialize() override;
  bool runMethod() override;
};

class Median : private ObTool {
public:
  Median() : ObTool("Median") {}

private:
  void initialize() override;
  bool runMethod() override;
};

// Dilation and Erosion define these methods through OB_TOOL in their own files, where the ball
// radius is converted to whole voxels before filtering.
class Dilation : private ObTool {
public:
  Dilation() : ObTool("Dilation") {}

private:
  void initialize() override;
  bool runMethod() override;
};

class Erosion : private ObTool {
public:
  Erosion() : ObTool("Erosion") {}

private:
  void initialize() override;
  bool runMethod() override;
};

class HoleFilling : private ObTool {
public:
  HoleFilling() : ObTool("HoleFilling") {}

private:
  void initialize() override;
  bool runMethod() override;
};
