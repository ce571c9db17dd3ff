#pragma once

#include "framework/ObTool.h"

// Tools that run one ITK filter on a float working copy of the main image and
// rescale the float result to 0..255.

class GaussianLowPass : private ObTool {
public:
  GaussianLowPass() : ObTool("GaussianLowPass") {}

private:
  void initialize() override;
  bool runMethod() override;
};

class Gradient : private ObTool {
public:
  Gradient() : ObTool("Gradient") {}

private:
  void initialize() override;
  bool runMethod() override;
};

class Laplacian : private ObTool {
public:
  Laplacian() : ObTool("Laplacian") {}

private:
  void initialize() override;
  bool runMethod() override;
};

class CannyEdges : private ObTool {
public:
  CannyEdges() : ObTool("CannyEdges") {}

private:
  void initialize() override;
  bool runMethod() override;
};

class TopHat : private ObTool {
public:
  TopHat() : ObTool("TopHat") {}

private:
  void initialize() override;
  bool runMethod() override;
};
