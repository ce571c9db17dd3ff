// Compares the radii of measured trees with the sample volume's known radii:
// for every tree, the median of its node radii beside the median of the true
// radius at the same nodes (the radius of the nearest tube), and the median of
// the node-by-node difference, measured minus true.
//
// Usage: ob4radiusreport <truth file> <label>=<tree file>...

#include "SampleTubes.h"
#include "tree/Tree.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

double median(std::vector<double> values) {
  if (values.empty())
    return 0.0;
  const size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + middle, values.end());
  return values[middle];
}

double trueRadius(const std::vector<TubeSegment>& tubes, const NodeIn3D& node) {
  const double p[3] = {node.x, node.y, node.z};
  double best = 1e300, radius = 0.0;
  for (const TubeSegment& tube : tubes) {
    const double d = distanceToSegment(p, tube);
    if (d < best) {
      best = d;
      radius = tube.radius;
    }
  }
  return radius;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "Usage: ob4radiusreport <truth file> <label>=<tree file>...\n");
    return 2;
  }
  std::vector<TubeSegment> tubes;
  std::ifstream truth(argv[1]);
  TubeSegment t;
  while (truth >> t.from[0] >> t.from[1] >> t.from[2] >> t.to[0] >> t.to[1] >> t.to[2] >> t.radius)
    tubes.push_back(t);
  if (tubes.empty()) {
    std::fprintf(stderr, "no tubes in %s\n", argv[1]);
    return 1;
  }

  std::printf("%-36s %7s %14s %12s %13s\n", "method", "nodes", "median radius", "true radius",
              "median error");
  for (int i = 2; i < argc; ++i) {
    const std::string argument = argv[i];
    const size_t equals = argument.find('=');
    const std::string label = argument.substr(0, equals);
    const std::string file = equals == std::string::npos ? argument : argument.substr(equals + 1);
    Tree tree;
    if (!tree.load(file.c_str())) {
      std::fprintf(stderr, "cannot read the tree %s\n", file.c_str());
      return 1;
    }
    std::vector<double> measured, expected, error;
    for (const NodeIn3D& node : tree.nodes) {
      measured.push_back(node.radius);
      expected.push_back(trueRadius(tubes, node));
      error.push_back(measured.back() - expected.back());
    }
    std::printf("%-36s %7zu %14.3f %12.3f %+13.3f\n", label.c_str(), tree.nodes.size(),
                median(measured), median(expected), median(error));
  }
  return 0;
}
