#pragma once

#include "framework/ObTool.h"

// The box spanned by the fiducial points, handed to ObTool::crop, which does
// not crop: the tool never writes a file and always fails.
class Cropping : private ObTool {
public:
  Cropping() : ObTool("Cropping") {}

private:
  void initialize() override;
  bool runMethod() override;
};
