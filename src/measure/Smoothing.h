#pragma once

#include "tree/TreeStructure.h"

#include <vector>

class Tree;

// One position of the centreline work buffer.
struct Coordinates3d {
  double x = 0;
  double y = 0;
  double z = 0;
};

// The convolution kernel of one implicit active-contour step, (I + tau1 A + tau2 A^2)^-1
// with A the circular second difference: k_0 and the taps k_1 .. k_(K-1) that follow it
// while they stay above 0.0005 k_0 (K <= 25), normalised so that k_0 + 2 (k_1 + ...) = 1.
// Negative taus can make it non-finite; the caller checks.
std::vector<double> computeInversePentadiagonalLine(double tau1, double tau2);

// Smoothing of a tree branch by branch, in list order, every branch with all its
// iterations before the next. Only inner nodes of a branch move, so its first and last
// node change only where they are inner nodes of another branch; a node inner in two
// branches is smoothed by both. The result is a copy of the tree's lists in which only
// the positions (SmoothCenterline) or only the radii (SmoothRadii) differ. Every branch
// entry must be a node of the tree, as in every loaded tree.
class Smoothing {
public:
  // Branch ends are continued by point reflection, so a straight evenly spaced branch
  // stays as it is.
  static TreeStructure SmoothCenterline(const Tree* tree, double tau1, double tau2,
                                        unsigned int iterations);
  // Branch ends are continued by a mirror, so constant radii stay constant.
  static TreeStructure SmoothRadii(const Tree* tree, double tau1, double tau2,
                                   unsigned int iterations);

  Smoothing() = delete;
};
