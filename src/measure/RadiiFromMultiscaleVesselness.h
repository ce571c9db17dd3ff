#pragma once

#include "framework/ObTool.h"

// The radius at every node of the input tree, from the multi-scale vesselness profile
// of the main image at the node.
class RadiiFromMultiscaleVesselness : private ObTool {
public:
  RadiiFromMultiscaleVesselness() : ObTool("RadiiFromMultiscaleVesselness") {}

private:
  void initialize() override;
  bool runMethod() override;
};
