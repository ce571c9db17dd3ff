/*
 * The gaussDerivative weights turn neighbouring branch nodes into a tangent, and
 * findOrthogonalDirections spreads a fan of rays normal to it. BorderWalk gives the distance along
 * each ray, and the distances become points again, on the sphere's vertices or in the fan's plane.
 * Their second moments reduce to a pair and then to one radius. Both fan functions take their
 * angles from fanAngle, so plane point i lies along fan direction i. keepLargestRadii and
 * supplementJoints store the radii per node.
 */
#include "measure/RadiusGeometry.h"

#include "measure/Sphear.h"

#include <dlib/matrix.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Below this, the moments hold no spread worth an eigen-analysis.
constexpr double kLeastMoment = 1e-13;

// A direction component smaller than this never takes the walk across its axis.
constexpr double kParallelComponent = 1e-8;

} // namespace

double gaussianFunction(double x, double sigma) {
  return std::exp(-0.5 * x * x / (sigma * sigma)) * 0.3989422804014327 / sigma;
}

std::vector<double> gaussDerivative(double sigma) {
  // Example: sigma 1 gives trunc(3.5) = 3 weights G(0) - G(1), G(1) - G(2), G(2) - G(3); sigma 0.3
  // gives one; sigma -1 gives trunc(-1.5) = -1 and a NaN sigma fails the test too, so both get no
  // weights.
  const double count = std::trunc(2.5 * sigma + 1.0);
  std::vector<double> weights;
  if (!(count >= 1.0))
    return weights;
  weights.resize(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < weights.size(); ++i)
    weights[i] = gaussianFunction(static_cast<double>(i), sigma) -
                 gaussianFunction(static_cast<double>(i + 1), sigma);
  return weights;
}

// position must be below the branch length, as entries[position] is read unchecked; weight i
// multiplies the offset to the neighbour i + 1 places away on each side.
Vector3 findParallelDirection(const TreeStructure* structure, uint32_t branch, uint32_t position,
                              const std::vector<double>& weights) {
  const std::vector<uint32_t>& entries = structure->branches[branch].nodeIndices;
  const std::size_t n = entries.size();
  const std::size_t k = position;
  const NodeIn3D& at = structure->nodes[entries[k]];
  double forward[3] = {0, 0, 0}, backward[3] = {0, 0, 0};
  for (std::size_t i = 0; i < weights.size() && k + 1 + i < n; ++i) {
    const NodeIn3D& p = structure->nodes[entries[k + 1 + i]];
    forward[0] += weights[i] * (p.x - at.x);
    forward[1] += weights[i] * (p.y - at.y);
    forward[2] += weights[i] * (p.z - at.z);
  }
  for (std::size_t i = 0; i < weights.size() && i + 1 <= k; ++i) {
    const NodeIn3D& p = structure->nodes[entries[k - 1 - i]];
    backward[0] += weights[i] * (p.x - at.x);
    backward[1] += weights[i] * (p.y - at.y);
    backward[2] += weights[i] * (p.z - at.z);
  }
  // Subtracting backward makes both sides agree: for nodes at x = 0, 1, 2 and one weight w,
  // position 1 gives forward (w, 0, 0), backward (-w, 0, 0), tangent (1, 0, 0); position 2 has
  // only backward and still gives (1, 0, 0).
  const double t[3] = {forward[0] - backward[0], forward[1] - backward[1],
                       forward[2] - backward[2]};
  const double length = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
  Vector3 tangent;
  if (weights.empty() || n == 1 || !(length > 0)) {
    tangent.z = 1;
    return tangent;
  }
  tangent.x = t[0] / length;
  tangent.y = t[1] / length;
  tangent.z = t[2] / length;
  return tangent;
}

double fanAngle(std::size_t i, std::size_t n) {
  return static_cast<double>(i) * kTwoPi / static_cast<double>(n);
}

void findOrthogonalDirections(const Vector3& d, std::vector<Vector3>* directions) {
  const double ax = std::abs(d.x), ay = std::abs(d.y), az = std::abs(d.z);
  Vector3 u;
  // u is d crossed with the axis of d's smallest component, so it is normal to d and its squared
  // length, 1 minus that component squared, is at least 2/3 for a unit d.
  if (ay >= ax && az >= ax)
    u = {0, d.z, -d.y};
  else if (az >= ay && ax >= ay)
    u = {-d.z, 0, d.x};
  else
    u = {d.y, -d.x, 0};
  // Example: d = (0, 0, 1) gives u = (0, 1, 0) and w = (1, 0, 0), so a fan of four is (1, 0, 0),
  // (0, 1, 0), (-1, 0, 0), (0, -1, 0).
  const Vector3 w = {u.y * d.z - u.z * d.y, u.z * d.x - u.x * d.z, u.x * d.y - u.y * d.x};
  const double wLength = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
  const double uLength = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
  const Vector3 bigW = {w.x / wLength, w.y / wLength, w.z / wLength};
  const Vector3 bigU = {u.x / uLength, u.y / uLength, u.z / uLength};
  const std::size_t n = directions->size();
  for (std::size_t i = 0; i < n; ++i) {
    const double theta = fanAngle(i, n);
    const double c = std::cos(theta), s = std::sin(theta);
    (*directions)[i] = {bigW.x * c + bigU.x * s, bigW.y * c + bigU.y * s, bigW.z * c + bigU.z * s};
  }
}

BorderWalk::BorderWalk(const itk::Image<unsigned char, 3u>& image) {
  const auto region = image.GetLargestPossibleRegion();
  // The walk reads the buffer by index from 0: it must hold the whole image.
  if (image.GetBufferedRegion() != region || region.GetIndex() != itk::Index<3>{{0, 0, 0}})
    throw std::invalid_argument("the voxel walk needs the whole image in memory from index 0");
  buffer = image.GetBufferPointer();
  // Strides are x-fastest: for a 10 x 20 x 30 image they are 1, 10 and 200.
  std::ptrdiff_t step = 1;
  for (unsigned a = 0; a < 3; ++a) {
    size[a] = static_cast<double>(region.GetSize(a));
    spacing[a] = image.GetSpacing()[a];
    stride[a] = step;
    step *= static_cast<std::ptrdiff_t>(region.GetSize(a));
  }
}

double BorderWalk::distance(const double point[3], const double direction[3]) const {
  // Farther than the exit of any walk along a unit direction that starts inside: an axis
  // the ray runs parallel to is never crossed.
  const double never = size[0] * spacing[0] + size[1] * spacing[1] + 1000 * size[2] * spacing[2];
  double l[3], bound[3], next[3], step[3];
  std::ptrdiff_t offset = 0;
  for (unsigned a = 0; a < 3; ++a) {
    // l is in voxel units shifted by half a voxel, so voxel k spans [k, k + 1) of l and floor(l)
    // is its index.
    l[a] = point[a] / spacing[a] + 0.5;
    const double k = std::floor(l[a]);
    if (!(k >= 0 && k < size[a])) // also for a position that is not a number
      return -1.0;
    offset += static_cast<std::ptrdiff_t>(k) * stride[a];
    const double d = direction[a];
    step[a] = d >= 0 ? 1.0 : -1.0;
    // Example: spacing 0.5, point 0.6 and direction +1 give l = 1.7, k = 1, bound 2 and next 0.15,
    // the distance to the voxel's upper face at 0.75; a point exactly on a face gets next 0.
    bound[a] = d >= 0 ? std::ceil(l[a]) : std::floor(l[a]);
    next[a] = std::abs(d) < kParallelComponent ? never : (bound[a] - l[a]) * spacing[a] / d;
  }
  const unsigned char start = buffer[offset];
  for (;;) {
    // On equal distances the later axis is crossed first.
    const unsigned a = next[0] < next[1] && next[0] < next[2] ? 0 : next[1] < next[2] ? 1 : 2;
    const double t = next[a];
    std::ptrdiff_t at = 0;
    for (unsigned o = 0; o < 3; ++o) {
      // Across the crossed plane the new voxel is bound for a forward step and bound - 1 for a
      // backward one; the other axes take the voxel of the position reached at t.
      const double index = o == a ? (step[a] > 0 ? bound[a] : bound[a] - 1.0)
                                  : std::floor(l[o] + direction[o] * t / spacing[o]);
      if (!(index >= 0 && index < size[o]))
        return t;
      at += static_cast<std::ptrdiff_t>(index) * stride[o];
    }
    if (buffer[at] != start)
      return t;
    bound[a] += step[a];
    next[a] = (bound[a] - l[a]) * spacing[a] / direction[a];
  }
}

double findBorderIntersection(itk::Image<unsigned char, 3u>::Pointer image, const double* point,
                              const double* direction) {
  // A new BorderWalk per call repeats the whole-image check and geometry reads; its
  // invalid_argument passes through.
  return BorderWalk(*image).distance(point, direction);
}

std::vector<Vector3> findVectorsFromPartialEstimates(const std::vector<double>& distances,
                                                     const Sphear& sphere) {
  std::vector<Vector3> points(static_cast<std::size_t>(sphere.verticesNumber()));
  for (std::size_t i = 0; i < points.size(); ++i) {
    double v[3];
    sphere.vertex(static_cast<unsigned int>(i), v);
    points[i] = {v[0] * distances[i], v[1] * distances[i], v[2] * distances[i]};
  }
  return points;
}

std::vector<Vector2> findCSVectorsFromPartialEstimates(const std::vector<double>& distances) {
  const std::size_t n = distances.size();
  std::vector<Vector2> points(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double theta = fanAngle(i, n);
    // For four distances the angles are 0, pi/2, pi and 3 pi/2, so the points lie along +x, +y, -x
    // and -y of the plane.
    points[i] = {std::cos(theta) * distances[i], std::sin(theta) * distances[i]};
  }
  return points;
}

namespace {

// Smaller magnitude first.
void writeMomentPair(double e0, double e1, double* out) {
  out[0] = std::min(std::abs(e0), std::abs(e1));
  out[1] = std::max(std::abs(e0), std::abs(e1));
}

} // namespace

void estimateRadiusByPCA(const std::vector<Vector3>& points, double* out) {
  // The moments are taken about the origin, where every ray starts, not about the points' mean.
  double sxx = 0, syy = 0, szz = 0, sxy = 0, sxz = 0, syz = 0;
  for (const Vector3& p : points) {
    sxx += p.x * p.x;
    syy += p.y * p.y;
    szz += p.z * p.z;
    sxy += p.x * p.y;
    sxz += p.x * p.z;
    syz += p.y * p.z;
  }
  // Only the unnormalised diagonal sums are tested; NaN sums fail every comparison and give (0, 0)
  // too.
  if (points.empty() || !(sxx > kLeastMoment || syy > kLeastMoment || szz > kLeastMoment)) {
    out[0] = out[1] = 0;
    return;
  }
  const double n = static_cast<double>(points.size());
  dlib::matrix<double, 3, 3> m;
  m = sxx / n, sxy / n, sxz / n, //
      sxy / n, syy / n, syz / n, //
      sxz / n, syz / n, szz / n;
  dlib::eigenvalue_decomposition<dlib::matrix<double, 3, 3>> eigen(m);
  // dlib does not order the eigenvalues of so small a matrix.
  dlib::matrix<double, 3, 1> values = eigen.get_real_eigenvalues();
  std::sort(values.begin(), values.end());
  writeMomentPair(values(0), values(1), out);
}

void estimateRadiusByCSPCA(const std::vector<Vector2>& points, double* out) {
  double sxx = 0, syy = 0, sxy = 0;
  for (const Vector2& p : points) {
    sxx += p.x * p.x;
    syy += p.y * p.y;
    sxy += p.x * p.y;
  }
  if (points.empty() || !(sxx > kLeastMoment || syy > kLeastMoment)) {
    out[0] = out[1] = 0;
    return;
  }
  const double n = static_cast<double>(points.size());
  dlib::matrix<double, 2, 2> m;
  m = sxx / n, sxy / n, //
      sxy / n, syy / n;
  dlib::eigenvalue_decomposition<dlib::matrix<double, 2, 2>> eigen(m);
  // No sort is needed for two values: writeMomentPair orders them by magnitude.
  const dlib::matrix<double, 2, 1> values = eigen.get_real_eigenvalues();
  writeMomentPair(values(0), values(1), out);
}

double radiusFromMoments(const double* moments, double weight) {
  // Example: a fan of four rays of length r gives moments (r^2 / 2, r^2 / 2), so the argument is
  // r^2 and the radius r for any weight.
  const double argument = 2.0 * ((1.0 - weight) * moments[0] + weight * moments[1]);
  return argument < 0 ? std::numeric_limits<double>::quiet_NaN() : std::sqrt(argument);
}

void keepLargerRadius(NodeIn3D* node, double radius) {
  if (radius > node->radius)
    node->radius = static_cast<float>(radius);
}

std::vector<NodeOccurrence> measuredOccurrences(const TreeStructure& structure) {
  std::vector<NodeOccurrence> occurrences;
  for (std::size_t b = 0; b < structure.branches.size(); ++b) {
    const std::vector<uint32_t>& entries = structure.branches[b].nodeIndices;
    for (std::size_t k = 0; k < entries.size(); ++k)
      if (structure.nodes[entries[k]].connections <= 2)
        occurrences.push_back({static_cast<uint32_t>(b), static_cast<uint32_t>(k), entries[k]});
  }
  return occurrences;
}

void keepLargestRadii(const std::vector<NodeOccurrence>& occurrences,
                      const std::vector<double>& radii, TreeStructure* structure) {
  // radii needs one entry per occurrence, in their order; the radius a node already holds is a
  // floor that no smaller occurrence lowers.
  for (std::size_t o = 0; o < occurrences.size(); ++o)
    keepLargerRadius(&structure->nodes[occurrences[o].node], radii[o]);
}

void supplementJoints(TreeStructure* structure) {
  std::vector<NodeIn3D>& nodes = structure->nodes;
  auto isJoint = [](const NodeIn3D& n) { return n.connections > 2; };
  for (const BasicBranch& b : structure->branches) {
    const std::vector<uint32_t>& e = b.nodeIndices;
    if (e.size() < 2)
      continue;
    NodeIn3D& first = nodes[e[0]];
    const NodeIn3D& second = nodes[e[1]];
    if (isJoint(first) && !isJoint(second))
      first.radius += second.radius;
    NodeIn3D& last = nodes[e[e.size() - 1]];
    const NodeIn3D& beforeLast = nodes[e[e.size() - 2]];
    if (isJoint(last) && !isJoint(beforeLast))
      last.radius += beforeLast.radius;
  }
  // Example: a joint of radius 0 with three connections, starting three branches whose second
  // nodes have radii 1, 2 and 3, ends with 6 / 3 = 2; a prior joint radius joins the sum, and a
  // joint neighbour adds nothing but still counts in the divisor.
  for (NodeIn3D& n : nodes)
    if (isJoint(n))
      n.radius /= static_cast<float>(n.connections);
}
