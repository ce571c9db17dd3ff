#pragma once

// The steps that the ray and edge-profile radius methods share: the centreline tangent,
// the fan of directions normal to it, the walk from a node to the border of its segment,
// the points found along the directions, their second moments, the radius from the
// moments, and the radius of the joints from their neighbours.

#include "tree/TreeStructure.h"

#include "itkImage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class Sphear;

struct Vector3 {
  double x = 0;
  double y = 0;
  double z = 0;
};

// A point of the cross-section plane: x along the fan's first direction, y a quarter
// turn on.
struct Vector2 {
  double x = 0;
  double y = 0;
};

// The normal density.
double gaussianFunction(double x, double sigma);

// trunc(2.5 sigma + 1) weights, G(i) - G(i + 1) for the normal density G; none when that
// count is below 1 (or not a number).
std::vector<double> gaussDerivative(double sigma);

// The unit tangent of branch `branch` at `position`: the weighted differences to the
// neighbours on both sides, as far as each side reaches; (0, 0, 1) when there are no
// weights, no neighbour or no length.
Vector3 findParallelDirection(const TreeStructure* structure, uint32_t branch, uint32_t position,
                              const std::vector<double>& weights);

// Fills the directions->size() entries with unit directions normal to `direction`, at
// equal angles, the first along (u x direction) for the normal u chosen by the smallest
// component of `direction`.
void findOrthogonalDirections(const Vector3& direction, std::vector<Vector3>* directions);

// The angle of entry i of a fan of n directions.
double fanAngle(std::size_t i, std::size_t n);

// The voxel walk along a ray from the voxel that holds the ray's start, over one image
// whose geometry is read once: the distance to the boundary of the first voxel that lies
// outside the image or holds another value than the start voxel. Only the image's size,
// spacing and voxels are used; voxel k of an axis of spacing s covers [(k - 0.5) s,
// (k + 0.5) s). The image must stay alive and unchanged while the walk is used.
class BorderWalk {
public:
  explicit BorderWalk(const itk::Image<unsigned char, 3u>& image);
  // Negative when the start voxel lies outside the image; then no voxel is read.
  double distance(const double point[3], const double direction[3]) const;

private:
  const unsigned char* buffer;
  double size[3];
  double spacing[3];
  std::ptrdiff_t stride[3];
};

// One walk, as BorderWalk gives it.
double findBorderIntersection(itk::Image<unsigned char, 3u>::Pointer image, const double* point,
                              const double* direction);

// Vertex i of the sphere times distances[i]; one distance per vertex.
std::vector<Vector3> findVectorsFromPartialEstimates(const std::vector<double>& distances,
                                                     const Sphear& sphere);
// Distance i along fan angle i of a fan of distances.size() directions.
std::vector<Vector2> findCSVectorsFromPartialEstimates(const std::vector<double>& distances);

// The moment pair: the magnitudes of the two smallest eigenvalues of the points' second
// moments about the origin, smaller first; (0, 0) without points or spread.
void estimateRadiusByPCA(const std::vector<Vector3>& points, double* out);
void estimateRadiusByCSPCA(const std::vector<Vector2>& points, double* out);

// sqrt(2 ((1 - weight) m0 + weight m1)) of the moment pair (m0, m1). NaN when the root's
// argument is negative, so that it is never greater than a radius already stored.
double radiusFromMoments(const double* moments, double weight);

// Stores `radius` as the node's radius when it is greater than the one it holds.
void keepLargerRadius(NodeIn3D* node, double radius);

// A place where a cross-section is measured: a non-joint node at a position of a branch.
struct NodeOccurrence {
  uint32_t branch = 0;
  uint32_t position = 0;
  uint32_t node = 0;
};
// Every non-joint entry of every branch, in branch order and along each branch.
std::vector<NodeOccurrence> measuredOccurrences(const TreeStructure& structure);
// Each occurrence's radius, in their order, stored where it is greater than the node's.
void keepLargestRadii(const std::vector<NodeOccurrence>& occurrences,
                      const std::vector<double>& radii, TreeStructure* structure);

// Each joint (connections > 2) gets the radii of its non-joint neighbours on the branches
// that start or end at it, summed in single precision, divided by its connection count.
void supplementJoints(TreeStructure* structure);
