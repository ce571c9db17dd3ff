/*
 * Declares the centreline smoothing tool: it reads Tau1, Tau2 and Iterations, refuses unusable
 * values before any work, and appends a copy of the current tree with smoothed positions in red.
 */
#include "framework/ObTool.h"
#include "measure/Smoothing.h"
#include "measure/SmoothingSettings.h"
#include "tree/Tree.h"

OB_TOOL(SmoothCenterlines)

void SmoothCenterlines::initialize() {
  createMethod("Smoothes centerlines by active contour energy minimization");
  createParameter("Tau1", "f;2.0;0.0;10.0", "Determines minimization of the first derivative");
  createParameter("Tau2", "f;1.0;0.0;10.0", "Determines minimization of the second derivative");
  createParameter("Iterations", "i;1;1;20", "Number of iterations");
}

bool SmoothCenterlines::runMethod() {
  const Tree* tree = getCurrentTree();
  const double tau1 = getFloatParameter("Tau1");
  const double tau2 = getFloatParameter("Tau2");
  // This throws ToolFailure for a bad count or a non-finite kernel, so nothing is appended in that
  // case.
  const unsigned int iterations =
      checkedSmoothingSettings(tau1, tau2, getIntParameter("Iterations"));

  appendResultTree(Smoothing::SmoothCenterline(tree, tau1, tau2, iterations), kTreeColourRed);
  return true;
}
