/*
 * Declares three tools whose 8-bit results are computed in the program itself. Each class passes
 * its tool name to the ObTool constructor and overrides initialize and runMethod, as the
 * ColorAddition and ColorMultiplication files define them.
 */
#pragma once

#include "framework/ObTool.h"

// Tools that compute their 8-bit result values directly, without a rescale.

class Inversion : private ObTool {
public:
  Inversion() : ObTool("Inversion") {}

private:
  void initialize() override;
  bool runMethod() override;
};

// Inheritance is private, so ObTool's public members cannot be reached through these classes from
// outside.
class ColorMultiplication : private ObTool {
public:
  ColorMultiplication() : ObTool("ColorMultiplication") {}

private:
  void initialize() override;
  bool runMethod() override;
};

class ColorAddition : private ObTool {
public:
  ColorAddition() : ObTool("ColorAddition") {}

private:
  void initialize() override;
  bool runMethod() override;
};
