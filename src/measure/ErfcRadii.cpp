/*
 * Estimates a radius for each node of a tree by sampling image intensity profiles outward from the
 * node, fitting an erfc edge model to each profile, and reducing the edge positions to a radius
 * through PCA moments. ProfileSampler turns a node and a direction into evenly spaced interpolated
 * samples; setProfile and fitEdge turn those samples into an edge position in sample units, which
 * toPhysical converts back to a length. The omnidirectional variant shoots profiles along the
 * vertices of a Sphear, while the cross-section variant uses a fan orthogonal to the branch at
 * each occurrence of a node. Each worker of forEachNode owns its own FitScratch, so profiles and
 * fit data are reused within a worker and never shared between workers.
 */
#include "measure/ParallelNodes.h"
#include "measure/ProfileSampler.h"
#include "measure/RadiiEstimation.h"
#include "measure/RadiusGeometry.h"
#include "measure/Sphear.h"
#include "tree/Tree.h"

#include "itkContinuousIndex.h"

#include <dlib/optimization.h>

#include <cmath>
#include <cstddef>
#include <vector>

double modelErfc(const dlib::matrix<double, 1, 1>& x, const ErfcParameters& params) {
  // The model is a + b·erfc(x − c), with x the sample index, so params(2) is the edge offset
  // measured in samples.
  return params(0) + params(1) * std::erfc(x(0) - params(2));
}

double residualErfc(const ErfcSample& sample, const ErfcParameters& params) {
  return modelErfc(sample.first, params) - sample.second;
}

ProfileSampler::ProfileSampler(FloatImage::Pointer image, unsigned int samples, double length)
    : interpolator(Interpolator::New()), count(samples), length(length) {
  interpolator->SetInputImage(image);
  const FloatImage::SizeType size = image->GetLargestPossibleRegion().GetSize();
  for (unsigned a = 0; a < 3; ++a) {
    // The highest valid continuous index on each axis; a size of 64 gives 63, and sampled indices
    // are clamped into [0, 63].
    last[a] = static_cast<double>(size[a]) - 1.0;
    spacing[a] = image->GetSpacing()[a];
  }
}

void ProfileSampler::sample(const NodeIn3D& from, const Vector3& direction, double* profile) const {
  const double p[3] = {from.x, from.y, from.z};
  const double v[3] = {direction.x, direction.y, direction.z};
  itk::ContinuousIndex<double, 3> index;
  for (unsigned int L = 0; L < count; ++L) {
    // Samples are spaced length/count apart starting at the node; with count 10 and length 5 they
    // fall at 0, 0.5, …, 4.5 and never reach length itself.
    const double s = static_cast<double>(L) * length / static_cast<double>(count);
    for (unsigned a = 0; a < 3; ++a) {
      // A physical offset becomes an index by dividing by spacing alone; the image origin and
      // direction matrix are not applied here.
      const double c = (p[a] + v[a] * s) / spacing[a];
      // Written so that a coordinate that is not a number lands inside too.
      index[a] = !(c >= 0) ? 0.0 : c > last[a] ? last[a] : c;
    }
    profile[L] = interpolator->EvaluateAtContinuousIndex(index);
  }
}

double ProfileSampler::toPhysical(double samples) const {
  // Uses the same step as sample, so with length 5 and count 10 an edge at sample 4 becomes 2.0.
  return samples * length / static_cast<double>(count);
}

namespace {

// The fit of one profile held in `data`, whose samples are (L, profile[L]).
double fitEdge(const std::vector<ErfcSample>& data) {
  try {
    ErfcParameters params;
    // Starting guess: baseline 1, amplitude 0.5, edge at sample 1, set through dlib's comma
    // initializer.
    params = 1.0, 0.5, 1.0;
    // Levenberg–Marquardt stops once the objective changes by less than 1e-7; derivatives are
    // numerical with step 1e-7, and 1.0 is the initial trust radius.
    dlib::solve_least_squares_lm(dlib::objective_delta_stop_strategy(1e-7), residualErfc,
                                 dlib::derivative(residualErfc, 1e-7), data, params, 1.0);
    return params(2);
  } catch (...) {
    // A failed fit reports -1 as the edge position instead of propagating the exception.
    return -1.0;
  }
}

// Reusable fit data: the sample positions stay, only the values change.
void setProfile(const double* profile, std::size_t count, std::vector<ErfcSample>* data) {
  // Positions are rewritten only when the length changes, so a reused scratch pays for them once
  // and afterwards only the values are copied.
  if (data->size() != count) {
    data->resize(count);
    for (std::size_t L = 0; L < count; ++L)
      (*data)[L].first(0) = static_cast<double>(L);
  }
  for (std::size_t L = 0; L < count; ++L)
    (*data)[L].second = profile[L];
}

// One worker's profile and fit data, and the edge positions of the node it measures.
struct FitScratch {
  std::vector<double> profile;
  std::vector<ErfcSample> data;
  std::vector<double> edges;
};

// The edge position along each direction from the node, into scratch->edges.
void matchEdges(const ProfileSampler& sampler, const NodeIn3D& node,
                const std::vector<Vector3>& directions, FitScratch* scratch) {
  for (std::size_t i = 0; i < directions.size(); ++i) {
    sampler.sample(node, directions[i], scratch->profile.data());
    setProfile(scratch->profile.data(), scratch->profile.size(), &scratch->data);
    scratch->edges[i] = fitEdge(scratch->data);
  }
}

std::vector<Vector3> sphereDirections(const Sphear& sphere) {
  // One direction per sphere vertex, in vertex order, which is the order matchEdges fills edges
  // in.
  std::vector<Vector3> directions(static_cast<std::size_t>(sphere.verticesNumber()));
  for (std::size_t i = 0; i < directions.size(); ++i) {
    double v[3];
    sphere.vertex(static_cast<unsigned int>(i), v);
    directions[i] = {v[0], v[1], v[2]};
  }
  return directions;
}

} // namespace

double erfcMatchingSingle(const std::vector<double>& profile) {
  try {
    std::vector<ErfcSample> data;
    setProfile(profile.data(), profile.size(), &data);
    return fitEdge(data);
  } catch (...) {
    return -1.0;
  }
}

std::vector<double> erfcMatching(const std::vector<std::vector<double>>& profiles) {
  std::vector<double> edges(profiles.size());
  for (std::size_t i = 0; i < profiles.size(); ++i)
    edges[i] = erfcMatchingSingle(profiles[i]);
  return edges;
}

TreeStructure
RadiiEstimation::RadiiFromOmnidirectionalErfcMatching(const Tree* tree, FloatImage::Pointer image,
                                                      unsigned int divider, unsigned int samples,
                                                      double length, double eigenWeight) {
  TreeStructure result;
  result.nodes = tree->nodes;
  result.branches = tree->branches;
  const ProfileSampler sampler(image, samples, length);
  const Sphear sphere(static_cast<int>(divider));
  const std::vector<Vector3> directions = sphereDirections(sphere);
  // Each scratch is sized up front: profile holds `samples` values and edges one slot per
  // direction, so matchEdges writes by index without resizing.
  std::vector<FitScratch> scratch(
      nodeWorkers(result.nodes.size()),
      {std::vector<double>(samples), {}, std::vector<double>(directions.size())});
  forEachNode(result.nodes.size(), [&](std::size_t i, unsigned int worker) {
    NodeIn3D& node = result.nodes[i];
    node.radius = 0;
    FitScratch& s = scratch[worker];
    matchEdges(sampler, node, directions, &s);
    double moments[2];
    estimateRadiusByPCA(findVectorsFromPartialEstimates(s.edges, sphere), moments);
    keepLargerRadius(&node, sampler.toPhysical(radiusFromMoments(moments, eigenWeight)));
  });
  return result;
}

TreeStructure RadiiEstimation::RadiiFromCrossSectionErfcMatching(
    const Tree* tree, FloatImage::Pointer image, double sigma, unsigned int directions,
    unsigned int samples, double length, double eigenWeight) {
  TreeStructure result;
  result.nodes = tree->nodes;
  result.branches = tree->branches;
  for (NodeIn3D& node : result.nodes)
    node.radius = 0;
  const ProfileSampler sampler(image, samples, length);
  const std::vector<double> weights = gaussDerivative(sigma);
  const std::vector<NodeOccurrence> occurrences = measuredOccurrences(result);
  struct Scratch {
    FitScratch fits;
    std::vector<Vector3> fan;
  };
  std::vector<Scratch> scratch(nodeWorkers(occurrences.size()),
                               {{std::vector<double>(samples), {}, std::vector<double>(directions)},
                                std::vector<Vector3>(directions)});
  // One slot per occurrence lets each parallel task write only its own entry; keepLargestRadii
  // merges the slots into nodes after the loop, so a node reached by several occurrences is never
  // written concurrently.
  std::vector<double> radii(occurrences.size(), 0.0);
  forEachNode(occurrences.size(), [&](std::size_t o, unsigned int worker) {
    const NodeOccurrence& at = occurrences[o];
    Scratch& s = scratch[worker];
    // The fan is orthogonal to the branch direction, which is estimated with Gaussian-derivative
    // weights at this position along the branch.
    findOrthogonalDirections(findParallelDirection(&result, at.branch, at.position, weights),
                             &s.fan);
    matchEdges(sampler, result.nodes[at.node], s.fan, &s.fits);
    double moments[2];
    estimateRadiusByCSPCA(findCSVectorsFromPartialEstimates(s.fits.edges), moments);
    radii[o] = sampler.toPhysical(radiusFromMoments(moments, eigenWeight));
  });
  keepLargestRadii(occurrences, radii, &result);
  supplementJoints(&result);
  return result;
}
