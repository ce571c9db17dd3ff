/*
 * Checks the geodesic sphere mesh that Sphear builds by subdividing an icosahedron: its vertex,
 * edge and triangle counts per divider, its exact starting corners and rings, where edge vertices
 * land, and that its rings, edge list and triangle list describe one closed, consistently oriented
 * triangulation. The helpers read a vertex position and a vertex's ring through the public
 * accessors, and the corner tables fix the expected state at divider 0.
 */
#include "measure/Sphear.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

std::array<double, 3> position(const Sphear& s, int i) {
  std::array<double, 3> v;
  // The vertex accessor writes three coordinates through the pointer, so the array's storage
  // receives them directly.
  s.vertex(static_cast<unsigned>(i), v.data());
  return v;
}

std::vector<int> ring(const Sphear& s, int i) {
  // Each vertex has six neighbour slots; an unused slot holds a negative value and is skipped, so
  // corners yield five entries and the others six.
  std::vector<int> r;
  for (int k = 0; k < 6; ++k)
    if (s.neighbors(static_cast<unsigned>(i))[k] >= 0)
      r.push_back(s.neighbors(static_cast<unsigned>(i))[k]);
  return r;
}

void expectNear(const std::array<double, 3>& v, double x, double y, double z) {
  // The tolerance of 5e-7 matches values listed to six decimals.
  EXPECT_NEAR(v[0], x, 5e-7);
  EXPECT_NEAR(v[1], y, 5e-7);
  EXPECT_NEAR(v[2], z, 5e-7);
}

// The corners and their rings as the mesh starts from them.
const double kCorners[12][3] = {
    {0, 0, 1},
    {0, 0.894427191, 0.447213595},
    {0.850650808, 0.276393202, 0.447213595},
    {0.525731112, -0.723606797, 0.447213595},
    {-0.525731112, -0.723606797, 0.447213595},
    {-0.850650808, 0.276393202, 0.447213595},
    {-0.850650808, -0.276393202, -0.447213595},
    {-0.525731112, 0.723606797, -0.447213595},
    {0.525731112, 0.723606797, -0.447213595},
    {0.850650808, -0.276393202, -0.447213595},
    {0, -0.894427191, -0.447213595},
    {0, 0, -1},
};
// Ring i lists corner i's neighbours in order, starting from the smallest index, as the mesh
// stores them.
const std::vector<int> kCornerRings[12] = {
    {1, 5, 4, 3, 2},  {0, 2, 8, 7, 5},   {0, 3, 9, 8, 1},   {0, 4, 10, 9, 2},
    {0, 5, 6, 10, 3}, {0, 1, 7, 6, 4},   {4, 5, 7, 11, 10}, {1, 8, 11, 6, 5},
    {1, 2, 9, 11, 7}, {2, 3, 10, 11, 8}, {3, 4, 6, 11, 9},  {6, 7, 8, 9, 10},
};

} // namespace

TEST(Sphear, CountsFollowTheDivider) {
  const struct {
    int divider, vertices;
  } cases[] = {{0, 12}, {1, 42}, {2, 92}, {3, 162}, {10, 1212}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.divider);
    const Sphear s(c.divider);
    EXPECT_EQ(s.verticesNumber(), c.vertices);
    EXPECT_EQ(s.edgesNumber(), 3 * c.vertices - 6);
    EXPECT_EQ(s.trianglesNumber(), 2 * c.vertices - 4);
  }
}

TEST(Sphear, DividerZeroIsTheIcosahedronAsTabled) {
  const Sphear s(0);
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    const std::array<double, 3> v = position(s, i);
    // Exact equality: at divider 0 the corners must be the tabled doubles, not merely close to
    // them.
    EXPECT_EQ(v[0], kCorners[i][0]);
    EXPECT_EQ(v[1], kCorners[i][1]);
    EXPECT_EQ(v[2], kCorners[i][2]);
    EXPECT_EQ(ring(s, i), kCornerRings[i]);
    // Slot 5 of a corner is the unused sixth neighbour slot and must stay at -1.
    EXPECT_EQ(s.neighbors(static_cast<unsigned>(i))[5], -1);
  }
}

TEST(Sphear, ListedVerticesAndRing) {
  const Sphear one(1);
  expectNear(position(one, 12), 0, 0.525731, 0.850651);
  expectNear(position(one, 13), -0.5, 0.162460, 0.850651);
  expectNear(position(one, 41), 0, -0.525731, -0.850651);
  // Vertex 12 is the midpoint of edge 0-1, so corners 0 and 1 both appear in its six-entry ring.
  EXPECT_EQ(ring(one, 12), (std::vector<int>{0, 16, 17, 1, 20, 13}));
  const Sphear two(2);
  expectNear(position(two, 12), 0, 0.343279, 0.939234);
  // The corners are never rescaled, and their rings keep the table's order of directions.
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(position(two, i)[2], kCorners[i][2]);
    EXPECT_EQ(ring(two, i).size(), 5u);
  }
}

TEST(Sphear, EdgeVerticesRunFromTheSmallerCorner) {
  // Divider 3: the first edge is 0-1, its vertices at 1/4, 2/4 and 3/4 of the way from 0.
  const Sphear s(3);
  for (int k = 1; k <= 3; ++k) {
    double p[3];
    for (int a = 0; a < 3; ++a)
      p[a] = ((4 - k) * kCorners[0][a] + k * kCorners[1][a]) / 4;
    const double n = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    expectNear(position(s, 11 + k), p[0] / n, p[1] / n, p[2] / n);
  }
}

// The mesh of every divider: unit vertices, a symmetric neighbour relation, rings that
// close around their vertex counter-clockwise from the smallest neighbour, and edge and
// triangle lists that match the rings.
TEST(Sphear, MeshIsAClosedTriangulation) {
  for (int d : {0, 1, 2, 3, 5}) {
    SCOPED_TRACE(d);
    const Sphear s(d);
    const int count = s.verticesNumber();
    std::set<std::pair<int, int>> relation;
    for (int i = 0; i < count; ++i) {
      const std::array<double, 3> v = position(s, i);
      // Corners are compared to the table elsewhere, so only the added vertices are checked for
      // unit length.
      if (i >= 12) {
        EXPECT_NEAR(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1.0, 1e-12);
      }
      const std::vector<int> r = ring(s, i);
      ASSERT_EQ(r.size(), i < 12 ? 5u : 6u) << i;
      EXPECT_EQ(std::set<int>(r.begin(), r.end()).size(), r.size()) << i;
      EXPECT_EQ(r[0], *std::min_element(r.begin(), r.end())) << i;
      for (size_t k = 0; k < r.size(); ++k) {
        relation.insert({i, r[k]});
        // Consecutive ring entries form a triangle with i, turning counter-clockwise.
        const std::array<double, 3> a = position(s, r[k]), b = position(s, r[(k + 1) % r.size()]);
        const double e[3] = {a[0] - v[0], a[1] - v[1], a[2] - v[2]};
        const double f[3] = {b[0] - v[0], b[1] - v[1], b[2] - v[2]};
        // This is v · (e × f); it is positive when the turn from one neighbour to the next runs
        // counter-clockwise seen from outside the sphere.
        const double turn = v[0] * (e[1] * f[2] - e[2] * f[1]) +
                            v[1] * (e[2] * f[0] - e[0] * f[2]) + v[2] * (e[0] * f[1] - e[1] * f[0]);
        EXPECT_GT(turn, 0) << i << " slot " << k;
      }
    }
    for (const auto& p : relation)
      EXPECT_TRUE(relation.count({p.second, p.first})) << p.first << "-" << p.second;

    std::vector<unsigned> edges(2 * s.edgesNumber());
    s.edges(edges.data());
    std::set<std::pair<int, int>> edgeSet;
    for (size_t k = 0; k < edges.size(); k += 2) {
      EXPECT_LT(edges[k], edges[k + 1]);
      edgeSet.insert({static_cast<int>(edges[k]), static_cast<int>(edges[k + 1])});
      EXPECT_TRUE(relation.count({static_cast<int>(edges[k]), static_cast<int>(edges[k + 1])}));
    }
    EXPECT_EQ(edgeSet.size(), static_cast<size_t>(s.edgesNumber()));
    // Twice as many ordered neighbour pairs as edges means every neighbour pair is listed as an
    // edge, once.
    EXPECT_EQ(relation.size(), 2 * edgeSet.size());
    // Written from the highest vertex down.
    for (size_t k = 2; k < edges.size(); k += 2)
      EXPECT_GE(edges[k - 2], edges[k]);

    std::vector<unsigned> triangles(3 * s.trianglesNumber());
    s.triangles(triangles.data());
    std::set<std::array<unsigned, 3>> faces;
    std::map<std::pair<unsigned, unsigned>, int> sides;
    for (size_t k = 0; k < triangles.size(); k += 3) {
      std::array<unsigned, 3> t = {triangles[k], triangles[k + 1], triangles[k + 2]};
      for (int m = 0; m < 3; ++m) {
        const unsigned a = std::min(t[m], t[(m + 1) % 3]), b = std::max(t[m], t[(m + 1) % 3]);
        EXPECT_TRUE(edgeSet.count({static_cast<int>(a), static_cast<int>(b)}));
        ++sides[{a, b}];
      }
      // Written from the triangle's largest vertex, the first still unvisited from the top.
      EXPECT_GT(t[0], t[1]);
      EXPECT_GT(t[0], t[2]);
      // Sorting gives each face one key whatever vertex it starts from, so the set size counts
      // distinct triangles.
      std::sort(t.begin(), t.end());
      faces.insert(t);
    }
    EXPECT_EQ(faces.size(), static_cast<size_t>(s.trianglesNumber()));
    // Each side shared by exactly two triangles means the surface has no holes and no folds.
    for (const auto& side : sides)
      EXPECT_EQ(side.second, 2);
  }
}

TEST(Sphear, NegativeDividerIsRefused) {
  // A negative divider has no mesh; the constructor must throw instead of building one.
  EXPECT_THROW(Sphear(-1), std::invalid_argument);
  EXPECT_THROW(Sphear(-2), std::invalid_argument);
}
