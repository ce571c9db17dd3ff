#pragma once

#include "itkImage.h"
#include "itkIndex.h"
#include "itkSymmetricSecondRankTensor.h"

#include <dlib/matrix.h>

#include <cstddef>
#include <utility>
#include <vector>

class Tree;

// The radius methods. Each returns a copy of the input tree's lists with only the
// node radii changed, in the physical units of the image spacing.
class RadiiEstimation {
public:
  using FloatImage = itk::Image<float, 3u>;
  using HessianImage = itk::Image<itk::SymmetricSecondRankTensor<double, 3u>, 3u>;

  // Vesselness profile: at every node, the Sato response over a geometric series of
  // scales, weighted by sigma^power, is fitted with the response model of a tube; the
  // fitted tube radius is the node radius. Nodes whose voxel lies outside the image keep
  // their radius; their number goes to *outsideCount when that is not null.
  static Tree RadiiFromVesselnessProfile(const Tree* tree, FloatImage::Pointer image,
                                         double stdevMin, double stdevMax, unsigned int scales,
                                         double power, unsigned int* outsideCount = nullptr);

  // Writes `count` radii, one per node voxel. Every voxel must lie inside the image:
  // an outside one is refused with an ITK error before anything is computed.
  static void vesselnessProfileMatching(double* radii, FloatImage::Pointer image,
                                        const itk::Index<3>* nodes, unsigned int count,
                                        double stdevMin, double stdevMax, unsigned int scales,
                                        double power);

  // The steps of vesselnessProfileMatching, callable on their own.

  // The weighted responses, node-major: entry node * scales + i is
  // sigma_i^power * (Sato response at the node's voxel and scale i).
  static std::vector<float> vesselnessProfileResponses(FloatImage::Pointer image,
                                                       const itk::Index<3>* nodes,
                                                       unsigned int count, double stdevMin,
                                                       double stdevMax, unsigned int scales,
                                                       double power);
  // The strongest response of a row of `scales` (at least one) weighted responses, and
  // the run of samples first..last (inclusive) that falls away from it on both sides.
  struct ProfileRun {
    unsigned int peak = 0;
    unsigned int first = 0;
    unsigned int last = 0;
    double max = 0.0;
  };
  static ProfileRun vesselnessProfileRun(const float* row, unsigned int scales);
  // The Sato measure (alpha1 0.5, alpha2 2.0) at each node voxel of one scale's Hessian,
  // times weight: out[n * stride] for node n. The voxels must lie in the Hessian's buffer.
  static void weightedSatoAtNodes(const HessianImage* hessian, const itk::Index<3>* nodes,
                                  unsigned int count, double weight, float* out,
                                  std::size_t stride);
  // The radius from one node's row of `scales` weighted responses.
  static double radiusFromVesselnessProfile(const float* row, double stdevMin, double scaleBase,
                                            unsigned int scales, double power);
  // One radius per row of a response table.
  static void radiiFromVesselnessProfiles(double* radii, const float* table, unsigned int count,
                                          double stdevMin, double stdevMax, unsigned int scales,
                                          double power);
  // The voxel of a node at physical (x, y, z): per axis trunc(x / spacing + 0.5). False
  // when a coordinate gives no 64-bit index (not finite or too large).
  static bool nodeVoxel(double x, double y, double z, const FloatImage::SpacingType& spacing,
                        itk::Index<3>* voxel);

  RadiiEstimation() = delete;
};

// The tube response model that the vesselness profile is fitted with. Its exponent of
// sigma is modelVesselnessPower - 3; the fit sets the power before it runs.
extern double modelVesselnessPower;
double modelVesselness(const dlib::matrix<double, 1, 1>& sigma,
                       const dlib::matrix<double, 2, 1>& params);
double residualVesselness(const std::pair<dlib::matrix<double, 1, 1>, double>& sample,
                          const dlib::matrix<double, 2, 1>& params);
