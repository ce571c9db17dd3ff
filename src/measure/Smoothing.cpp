#include "measure/Smoothing.h"

#include "tree/Tree.h"

#include <dlib/matrix.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// The circle the kernel is taken from: large enough that the row of the inverse has
// decayed below the cut-off long before it wraps around.
constexpr long kCircle = 51;
constexpr unsigned int kMostTapsAfterCentre = 24;
constexpr double kTapCutOff = 0.0005;

Coordinates3d operator+(const Coordinates3d& a, const Coordinates3d& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Coordinates3d operator-(const Coordinates3d& a, const Coordinates3d& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Coordinates3d operator*(double k, const Coordinates3d& a) {
  return {k * a.x, k * a.y, k * a.z};
}

// How the two smoothings read a node, write it back and continue a branch beyond its
// ends: `padding(centre, opposite)` is the value that stands as far beyond `centre` as
// `opposite` stands before it.
struct CentrelineValues {
  using Value = Coordinates3d;
  static Value read(const NodeIn3D& node) { return {node.x, node.y, node.z}; }
  static void write(NodeIn3D& node, const Value& value) {
    node.x = value.x;
    node.y = value.y;
    node.z = value.z;
  }
  // Point reflection: continues a straight line.
  static Value padding(const Value& centre, const Value& opposite) {
    return 2.0 * centre - opposite;
  }
};

struct RadiusValues {
  using Value = double;
  static Value read(const NodeIn3D& node) { return node.radius; }
  static void write(NodeIn3D& node, Value value) { node.radius = static_cast<float>(value); }
  // Mirror: continues a constant.
  static Value padding(Value, Value opposite) { return opposite; }
};

// Smooths every branch of `result` in place. The buffer of a branch of L nodes
// holds K - 2 padding entries, the L node values, and K - 2 padding entries: the kernel
// reaches K - 1 entries to each side of an inner node, never beyond the buffer.
template <typename Values>
void smoothBranches(TreeStructure& result, const std::vector<double>& kernel,
                    unsigned int iterations) {
  using Value = typename Values::Value;
  const std::size_t taps = kernel.size();
  if (iterations == 0 || taps < 2)
    return;
  const std::size_t first = taps - 2; // buffer index of a branch's first node
  std::vector<Value> buffer;
  for (const BasicBranch& branch : result.branches) {
    const std::vector<std::uint32_t>& indices = branch.nodeIndices;
    const std::size_t length = indices.size();
    if (length < 3)
      continue;
    const std::size_t last = first + length - 1; // buffer index of its last node
    const std::size_t end = last + first;        // last buffer index
    buffer.resize(end + 1);
    for (unsigned int pass = 0; pass < iterations; ++pass) {
      for (std::size_t p = 0; p < length; ++p)
        buffer[first + p] = Values::read(result.nodes[indices[p]]);
      // Beyond the last node: reflect about it; when the branch is shorter than the
      // padding, reflect again about the last entry written, until the padding is full.
      for (std::size_t centre = last; centre < end;) {
        const std::size_t reach = std::min(2 * centre - first, end);
        for (std::size_t l = centre + 1; l <= reach; ++l)
          buffer[l] = Values::padding(buffer[centre], buffer[2 * centre - l]);
        centre = reach;
      }
      // Before the first node: reflect about it, reading the right padding where the
      // branch is short.
      for (std::size_t m = first; m-- > 0;)
        buffer[m] = Values::padding(buffer[first], buffer[2 * first - m]);
      // Every inner node from the values before the pass.
      for (std::size_t p = 1; p + 1 < length; ++p) {
        const std::size_t c = first + p;
        Value sum = kernel[0] * buffer[c];
        for (std::size_t i = 1; i < taps; ++i)
          sum = sum + kernel[i] * (buffer[c + i] + buffer[c - i]);
        Values::write(result.nodes[indices[p]], sum);
      }
    }
  }
}

template <typename Values>
TreeStructure smoothTree(const Tree* tree, double tau1, double tau2, unsigned int iterations) {
  TreeStructure result = *tree;
  smoothBranches<Values>(result, computeInversePentadiagonalLine(tau1, tau2), iterations);
  return result;
}

} // namespace

std::vector<double> computeInversePentadiagonalLine(double tau1, double tau2) {
  dlib::matrix<double> m = dlib::zeros_matrix<double>(kCircle, kCircle);
  const auto at = [](long i, long offset) { return ((i + offset) % kCircle + kCircle) % kCircle; };
  for (long i = 0; i < kCircle; ++i) {
    m(i, i) = 1.0 + 2.0 * tau1 + 6.0 * tau2;
    m(i, at(i, 1)) = m(i, at(i, -1)) = -tau1 - 4.0 * tau2;
    m(i, at(i, 2)) = m(i, at(i, -2)) = tau2;
  }
  const dlib::lu_decomposition<dlib::matrix<double>> lu(m);
  const dlib::matrix<double> inverse = lu.solve(dlib::identity_matrix<double>(kCircle));

  std::vector<double> kernel{inverse(0, 0)};
  for (unsigned int i = 1; i <= kMostTapsAfterCentre; ++i) {
    const double h = inverse(i, 0);
    if (h / inverse(0, 0) < kTapCutOff) // a negative tap ends the kernel too
      break;
    kernel.push_back(h);
  }
  double taps = 0.0;
  for (std::size_t i = 1; i < kernel.size(); ++i)
    taps += kernel[i];
  const double sum = kernel[0] + 2.0 * taps;
  for (double& k : kernel)
    k /= sum;
  return kernel;
}

TreeStructure Smoothing::SmoothCenterline(const Tree* tree, double tau1, double tau2,
                                          unsigned int iterations) {
  return smoothTree<CentrelineValues>(tree, tau1, tau2, iterations);
}

TreeStructure Smoothing::SmoothRadii(const Tree* tree, double tau1, double tau2,
                                     unsigned int iterations) {
  return smoothTree<RadiusValues>(tree, tau1, tau2, iterations);
}
