#pragma once

#include "itkImage.h"
#include "itkIndex.h"
#include "itkSymmetricSecondRankTensor.h"

#include <dlib/matrix.h>

#include <cstddef>
#include <utility>
#include <vector>

class Tree;
struct TreeStructure;

// The radius methods. Each returns a copy of the input tree's lists with only the
// node radii changed, in the physical units of the image spacing.
class RadiiEstimation {
public:
  using ByteImage = itk::Image<unsigned char, 3u>;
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

  // Ray casting on a segmented image: from every node, rays to the border of the segment
  // that holds the node (the first voxel of another value), along every vertex of the
  // geodesic sphere of `divider`; the radius from the rays' 3-D second moments. A node
  // outside the image gets 0.
  static TreeStructure RadiiFromBinaryOmnidirectional(const Tree* tree, ByteImage::Pointer image,
                                                      unsigned int divider, double eigenWeight);
  // As above along a fan of `directions` rays normal to the centreline, at every non-joint
  // node occurrence of every branch, the tangent weighted by gaussDerivative(sigma), with
  // the fan's 2-D moments; a node keeps the largest of its occurrences, and the joints
  // then get their neighbours' radii.
  static TreeStructure RadiiFromBinaryCrossSection(const Tree* tree, ByteImage::Pointer image,
                                                   double sigma, unsigned int directions,
                                                   double eigenWeight);

  // The erfc counterparts on a grey-level image: along each direction a profile of
  // `samples` values over `length` (physical units) from the node, an erfc edge fitted to
  // it, and the fitted edge positions as the distances.
  static TreeStructure RadiiFromOmnidirectionalErfcMatching(const Tree* tree,
                                                            FloatImage::Pointer image,
                                                            unsigned int divider,
                                                            unsigned int samples, double length,
                                                            double eigenWeight);
  static TreeStructure RadiiFromCrossSectionErfcMatching(const Tree* tree,
                                                         FloatImage::Pointer image, double sigma,
                                                         unsigned int directions,
                                                         unsigned int samples, double length,
                                                         double eigenWeight);

  RadiiEstimation() = delete;
};

// The edge model of an intensity profile, x in sample units: a + b erfc(x - c) for the
// parameters (a, b, c), so the edge lies at c.
using ErfcSample = std::pair<dlib::matrix<double, 1, 1>, double>;
using ErfcParameters = dlib::matrix<double, 3, 1>;
double modelErfc(const dlib::matrix<double, 1, 1>& x, const ErfcParameters& params);
double residualErfc(const ErfcSample& sample, const ErfcParameters& params);
// The fitted edge position of a profile, in sample units, from the start (1, 0.5, 1);
// -1 when the fit fails.
double erfcMatchingSingle(const std::vector<double>& profile);
std::vector<double> erfcMatching(const std::vector<std::vector<double>>& profiles);

// The tube response model that the vesselness profile is fitted with. Its exponent of
// sigma is modelVesselnessPower - 3; the fit sets the power before it runs.
extern double modelVesselnessPower;
double modelVesselness(const dlib::matrix<double, 1, 1>& sigma,
                       const dlib::matrix<double, 2, 1>& params);
double residualVesselness(const std::pair<dlib::matrix<double, 1, 1>, double>& sample,
                          const dlib::matrix<double, 2, 1>& params);
