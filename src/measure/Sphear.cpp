/*
 * Builds the geodesic sphere mesh in Create6neighbor: the 12 corners with the rings from the
 * table, divider points on each of the 30 icosahedron edges, and the interior grid points of each
 * of the 20 faces. It then moves every non-corner point onto the unit sphere and puts every ring
 * into counter-clockwise order. Links grow in steps: edge vertices get their edge neighbours in
 * slots 0 and 1, face links fill slots 2 to 5, and face vertices get all six at once. edges() and
 * triangles() read the ordered rings.
 */
#include "measure/Sphear.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <stdexcept>
#include <utility>

namespace {

// The icosahedron, as the mesh has always started from: nine decimals, not rescaled.
constexpr double r = 0.447213595;
constexpr double wsp12[12][3] = {
    {0, 0, 1},
    {0, 0.894427191, r},
    {0.850650808, 0.276393202, r},
    {0.525731112, -0.723606797, r},
    {-0.525731112, -0.723606797, r},
    {-0.850650808, 0.276393202, r},
    {-0.850650808, -0.276393202, -r},
    {-0.525731112, 0.723606797, -r},
    {0.525731112, 0.723606797, -r},
    {0.850650808, -0.276393202, -r},
    {0, -0.894427191, -r},
    {0, 0, -1},
};

// Each corner's ring, from its smallest neighbour, counter-clockwise seen from outside.
constexpr double pol12[12][6] = {
    {1, 5, 4, 3, 2, -1},  {0, 2, 8, 7, 5, -1},   {0, 3, 9, 8, 1, -1},   {0, 4, 10, 9, 2, -1},
    {0, 5, 6, 10, 3, -1}, {0, 1, 7, 6, 4, -1},   {4, 5, 7, 11, 10, -1}, {1, 8, 11, 6, 5, -1},
    {1, 2, 9, 11, 7, -1}, {2, 3, 10, 11, 8, -1}, {3, 4, 6, 11, 9, -1},  {6, 7, 8, 9, 10, -1},
};

int corner(int i, int slot) {
  return static_cast<int>(pol12[i][slot]);
}

int usedSlots(const SphearVertex& v) {
  return v.neighbors[5] < 0 ? 5 : 6;
}

// The first empty slot of 2..5: slots 0 and 1 of an edge vertex hold its edge neighbours.
void addFaceNeighbor(SphearVertex& v, int32_t n) {
  for (int slot = 2; slot < 6; ++slot) {
    if (v.neighbors[slot] < 0) {
      v.neighbors[slot] = n;
      return;
    }
  }
}

double squaredDistance(const SphearVertex& a, const SphearVertex& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// The ring from its smallest neighbour, turning counter-clockwise seen from outside, each
// next entry the unplaced neighbour nearest to the one before; ties go to the earlier slot.
void orderRing(std::vector<SphearVertex>& vertices, std::size_t index) {
  SphearVertex& v = vertices[index];
  const int w = index < 12 ? 5 : 6;
  int32_t copy[6];
  int first = 0;
  for (int s = 0; s < w; ++s) {
    copy[s] = v.neighbors[s];
    if (copy[s] < copy[first])
      first = s;
  }
  bool placed[6] = {false, false, false, false, false, false};
  placed[first] = true;
  const SphearVertex& t = vertices[copy[first]];

  // The two neighbours nearest to the start vertex t are the ring entries on either side of it;
  // which of them follows t is decided below.
  int nearest = -1, second = -1;
  double nearestDistance = 0, secondDistance = 0;
  for (int s = 0; s < w; ++s) {
    if (s == first)
      continue;
    const double d = squaredDistance(vertices[copy[s]], t);
    if (nearest < 0 || d < nearestDistance) {
      second = nearest;
      secondDistance = nearestDistance;
      nearest = s;
      nearestDistance = d;
    } else if (second < 0 || d < secondDistance) {
      second = s;
      secondDistance = d;
    }
  }

  const SphearVertex& n = vertices[copy[nearest]];
  const double a[3] = {v.x - t.x, v.y - t.y, v.z - t.z};
  const double b[3] = {v.x - n.x, v.y - n.y, v.z - n.z};
  const double cross[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                           a[0] * b[1] - a[1] * b[0]};
  // v is a unit vector pointing outward, so the sign of its product with (v - t) x (v - n) decides
  // which of the two nearest neighbours follows t counter-clockwise. The other one closes the ring
  // in the last slot.
  const bool counterClockwise = v.x * cross[0] + v.y * cross[1] + v.z * cross[2] > 0;
  const int after = counterClockwise ? nearest : second;
  const int before = counterClockwise ? second : nearest;
  placed[after] = placed[before] = true;

  int32_t ring[6];
  ring[0] = copy[first];
  ring[1] = copy[after];
  ring[w - 1] = copy[before];
  // The remaining w - 3 slots are filled greedily, each by the unplaced neighbour closest to the
  // one just placed: two slots for a corner, three for other vertices.
  for (int k = 2; k <= w - 2; ++k) {
    const SphearVertex& previous = vertices[ring[k - 1]];
    int best = -1;
    double bestDistance = 0;
    for (int s = 0; s < w; ++s) {
      if (placed[s])
        continue;
      const double d = squaredDistance(vertices[copy[s]], previous);
      if (best < 0 || d < bestDistance) {
        best = s;
        bestDistance = d;
      }
    }
    placed[best] = true;
    ring[k] = copy[best];
  }
  for (int s = 0; s < w; ++s)
    v.neighbors[s] = ring[s];
}

} // namespace

Sphear::Sphear(int divider) {
  Create6neighbor(divider);
}

void Sphear::Create6neighbor(int divider) {
  if (divider < 0)
    throw std::invalid_argument("the sphere's divider must not be negative");
  const int64_t d = divider;
  // The count is computed in 64 bits so the check below cannot itself overflow. For example,
  // divider 1 gives 42 vertices (12 corners, 30 edge points, no face points), and divider 2 gives
  // 92 (adding 20 face points).
  const int64_t count = 10 * (d + 1) * (d + 1) + 2;
  // edgesNumber() is 3V - 6 in the same type.
  if (3 * count - 6 > std::numeric_limits<int32_t>::max())
    throw std::length_error("the sphere's divider gives too many vertices");
  vertexCount = static_cast<int32_t>(count);
  vertices.assign(static_cast<std::size_t>(count), SphearVertex{});

  for (int i = 0; i < 12; ++i) {
    vertices[i].x = wsp12[i][0];
    vertices[i].y = wsp12[i][1];
    vertices[i].z = wsp12[i][2];
    for (int s = 0; s < 6; ++s)
      vertices[i].neighbors[s] = corner(i, s);
  }
  // Divider 0 is the bare icosahedron, whose table rings are used as they are, without orderRing.
  if (d < 1)
    return;

  // Edge vertices, numbered from the smaller corner of each edge towards the larger.
  const int n = divider;
  std::map<std::pair<int, int>, int32_t> edgeStart;
  int32_t c = 12;
  // Each edge is visited once, from its smaller corner i. Corner 11 is skipped because it has no
  // larger neighbour, and slot 5's -1 is never read.
  for (int i = 0; i < 11; ++i) {
    for (int j = 0; j < 5; ++j) {
      const int other = corner(i, j);
      if (other <= i)
        continue;
      edgeStart[{i, other}] = c;
      const SphearVertex& pi = vertices[i];
      const SphearVertex& pn = vertices[other];
      for (int k = 1; k <= n; ++k) {
        SphearVertex& e = vertices[c + k - 1];
        e.x = ((n + 1 - k) * pi.x + k * pn.x) / (n + 1);
        e.y = ((n + 1 - k) * pi.y + k * pn.y) / (n + 1);
        e.z = ((n + 1 - k) * pi.z + k * pn.z) / (n + 1);
        e.neighbors[0] = k == 1 ? i : c + k - 2;
        e.neighbors[1] = k == n ? other : c + k;
      }
      // The corner's link to the far corner now points to the edge point next to it. The far
      // corner's link back to i points to the last edge point, so each corner keeps its slot
      // order.
      vertices[i].neighbors[j] = c;
      for (int s = 0; s < 5; ++s)
        if (vertices[other].neighbors[s] == i)
          vertices[other].neighbors[s] = c + n - 1;
      c += n;
    }
  }
  const int32_t firstFaceVertex = c;

  // Face vertices: the grid points (m, l), 0 <= l <= m, of row m from the face's smallest
  // corner j; row 0 is j, row n + 1 the opposite edge from A to B.
  for (int j = 0; j < 11; ++j) {
    for (int s = 0; s < 5; ++s) {
      const int p = corner(j, s), q = corner(j, (s + 1) % 5);
      // A face is built only from its smallest corner j, so each face is filled once. Because p
      // and q are consecutive in j's ring, j, p and q bound one face.
      if (p <= j || q <= j)
        continue;
      const int a = std::min(p, q), b = std::max(p, q);
      const int32_t onA = edgeStart[{j, a}], onB = edgeStart[{j, b}], onAB = edgeStart[{a, b}];
      const int32_t base = c;
      // Maps grid position (m, l) to a vertex index. The sides l = 0 and l = m are the runs on
      // edges j-a and j-b, row n + 1 is edge a-b with its corners, and interior points are
      // numbered row by row from base. With n = 3, row 2 holds base, and row 3 holds base + 1 and
      // base + 2.
      auto grid = [&](int m, int l) -> int32_t {
        if (m == n + 1)
          return l == 0 ? a : l == n + 1 ? b : onAB + l - 1;
        if (l == 0)
          return onA + m - 1;
        if (l == m)
          return onB + m - 1;
        return base + (m - 2) * (m - 1) / 2 + (l - 1);
      };
      auto link = [&](int32_t u, int32_t v) {
        addFaceNeighbor(vertices[u], v);
        addFaceNeighbor(vertices[v], u);
      };
      // These links join edge points across the face where the interior loop adds none: both sides
      // of row 1, and each side of row n to row n + 1 next to corners a and b. For n = 1 they are
      // the face's only new links.
      link(grid(1, 0), grid(1, 1));
      link(grid(n, 0), grid(n + 1, 1));
      link(grid(n, n), grid(n + 1, n));
      for (int m = 2; m <= n; ++m) {
        const SphearVertex& ea = vertices[grid(m, 0)];
        const SphearVertex& eb = vertices[grid(m, m)];
        for (int l = 1; l < m; ++l) {
          SphearVertex& f = vertices[c];
          f.x = ((m - l) * ea.x + l * eb.x) / m;
          f.y = ((m - l) * ea.y + l * eb.y) / m;
          f.z = ((m - l) * ea.z + l * eb.z) / m;
          const int32_t ring[6] = {grid(m, l - 1), grid(m, l + 1), grid(m - 1, l - 1),
                                   grid(m - 1, l), grid(m + 1, l), grid(m + 1, l + 1)};
          for (int k = 0; k < 6; ++k) {
            f.neighbors[k] = ring[k];
            // A face vertex's own ring is complete as written; only edge vertices, which are
            // numbered below firstFaceVertex, need the link back.
            if (ring[k] < firstFaceVertex)
              addFaceNeighbor(vertices[ring[k]], c);
          }
          ++c;
        }
      }
    }
  }

  // Corners keep their table values. Every other point is an average of two or more points and is
  // moved out to unit length.
  for (std::size_t i = 12; i < vertices.size(); ++i) {
    SphearVertex& v = vertices[i];
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    v.x /= length;
    v.y /= length;
    v.z /= length;
  }
  for (std::size_t i = 0; i < vertices.size(); ++i)
    orderRing(vertices, i);
}

void Sphear::edges(unsigned int* out) const {
  // Walks the vertices from the highest index down and writes a pair only toward a larger
  // neighbour, so each edge appears once with its smaller index first.
  for (int32_t i = vertexCount - 1; i >= 0; --i) {
    const SphearVertex& v = vertices[i];
    for (int s = 0; s < usedSlots(v); ++s) {
      if (v.neighbors[s] > i) {
        *out++ = static_cast<unsigned int>(i);
        *out++ = static_cast<unsigned int>(v.neighbors[s]);
      }
    }
  }
}

void Sphear::triangles(unsigned int* out) const {
  std::vector<bool> visited(vertices.size(), false);
  // Going downward, a triangle is written only by its largest vertex, while both other vertices
  // are still unvisited. It is written in the order (i, next, first), the reverse of the ring's
  // turning order.
  for (int32_t i = vertexCount - 1; i >= 0; --i) {
    visited[i] = true;
    const SphearVertex& v = vertices[i];
    const int w = usedSlots(v);
    for (int s = 0; s < w; ++s) {
      const int32_t first = v.neighbors[s], next = v.neighbors[(s + 1) % w];
      if (!visited[first] && !visited[next]) {
        *out++ = static_cast<unsigned int>(i);
        *out++ = static_cast<unsigned int>(next);
        *out++ = static_cast<unsigned int>(first);
      }
    }
  }
}
