/*
 * Estimates node radii from a binary image by casting rays from each node until BorderWalk meets
 * the object's border, then turning the ray lengths into two PCA moments and a radius weighted by
 * eigenWeight. The omnidirectional variant sends one ray to every vertex of a geodesic sphere per
 * node. The cross-section variant sends a fan of rays perpendicular to the branch direction at
 * each node occurrence, and a node keeps its largest result. Both work on a copy of the tree and
 * run nodes in parallel, with one scratch buffer per worker.
 */
#include "measure/ParallelNodes.h"
#include "measure/RadiiEstimation.h"
#include "measure/RadiusGeometry.h"
#include "measure/Sphear.h"
#include "tree/Tree.h"

#include <cstddef>
#include <vector>

TreeStructure RadiiEstimation::RadiiFromBinaryOmnidirectional(const Tree* tree,
                                                              ByteImage::Pointer image,
                                                              unsigned int divider,
                                                              double eigenWeight) {
  TreeStructure result;
  result.nodes = tree->nodes;
  result.branches = tree->branches;
  const Sphear sphere(static_cast<int>(divider));
  const std::size_t rays = static_cast<std::size_t>(sphere.verticesNumber());
  const BorderWalk walk(*image);
  // There is one lengths buffer per worker, chosen by the worker index that forEachNode passes, so
  // nodes processed at the same time never write the same vector.
  std::vector<std::vector<double>> distances(nodeWorkers(result.nodes.size()),
                                             std::vector<double>(rays));
  forEachNode(result.nodes.size(), [&](std::size_t i, unsigned int worker) {
    NodeIn3D& node = result.nodes[i];
    // The radius is cleared first so that a node whose ray leaves the image, and which returns
    // early below, ends with radius 0.
    node.radius = 0;
    const double position[3] = {node.x, node.y, node.z};
    std::vector<double>& lengths = distances[worker];
    for (std::size_t v = 0; v < rays; ++v) {
      double direction[3];
      sphere.vertex(static_cast<unsigned int>(v), direction);
      lengths[v] = walk.distance(position, direction);
      if (lengths[v] < 0)
        return; // outside the image
    }
    double moments[2];
    estimateRadiusByPCA(findVectorsFromPartialEstimates(lengths, sphere), moments);
    keepLargerRadius(&node, radiusFromMoments(moments, eigenWeight));
  });
  return result;
}

TreeStructure RadiiEstimation::RadiiFromBinaryCrossSection(const Tree* tree,
                                                           ByteImage::Pointer image, double sigma,
                                                           unsigned int directions,
                                                           double eigenWeight) {
  TreeStructure result;
  result.nodes = tree->nodes;
  result.branches = tree->branches;
  for (NodeIn3D& node : result.nodes)
    node.radius = 0;
  const std::vector<double> weights = gaussDerivative(sigma);
  const BorderWalk walk(*image);
  const std::vector<NodeOccurrence> occurrences = measuredOccurrences(result);
  struct Scratch {
    std::vector<Vector3> fan;
    std::vector<double> lengths;
  };
  std::vector<Scratch> scratch(nodeWorkers(occurrences.size()),
                               {std::vector<Vector3>(directions), std::vector<double>(directions)});
  // A radius per occurrence; a node keeps the largest of its occurrences.
  std::vector<double> radii(occurrences.size(), 0.0);
  // Each occurrence writes only its own radii entry. The per-node maximum is taken after all
  // workers finish, so no two workers touch one node's radius, and an occurrence that leaves the
  // image keeps 0.
  forEachNode(occurrences.size(), [&](std::size_t o, unsigned int worker) {
    const NodeOccurrence& at = occurrences[o];
    const NodeIn3D& node = result.nodes[at.node];
    const double position[3] = {node.x, node.y, node.z};
    Scratch& s = scratch[worker];
    findOrthogonalDirections(findParallelDirection(&result, at.branch, at.position, weights),
                             &s.fan);
    for (std::size_t i = 0; i < s.fan.size(); ++i) {
      const double direction[3] = {s.fan[i].x, s.fan[i].y, s.fan[i].z};
      s.lengths[i] = walk.distance(position, direction);
      if (s.lengths[i] < 0)
        return; // outside the image
    }
    double moments[2];
    estimateRadiusByCSPCA(findCSVectorsFromPartialEstimates(s.lengths), moments);
    radii[o] = radiusFromMoments(moments, eigenWeight);
  });
  keepLargestRadii(occurrences, radii, &result);
  supplementJoints(&result);
  return result;
}
