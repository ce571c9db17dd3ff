#pragma once

#include <cstdint>
#include <vector>

// One vertex of the geodesic sphere: its unit direction and the ring of its mesh
// neighbours in cyclic order, counter-clockwise seen from outside, starting at the
// smallest index. The 12 icosahedron corners have five neighbours and -1 in the last slot.
struct SphearVertex {
  double x = 0;
  double y = 0;
  double z = 0;
  int32_t neighbors[6] = {-1, -1, -1, -1, -1, -1};
};

// Unit vectors spread almost evenly over the sphere: the icosahedron with every face
// divided with frequency divider + 1, the new vertices pushed out onto the unit sphere.
// Vertices 0..11 are the corners, then 30 * divider edge vertices edge by edge, then the
// face vertices face by face and row by row.
class Sphear {
public:
  // Throws std::invalid_argument for a negative divider and std::length_error for one
  // whose vertex count does not fit the count's type.
  explicit Sphear(int divider);
  Sphear(const Sphear&) = delete;
  Sphear& operator=(const Sphear&) = delete;

  // 10 (divider + 1)^2 + 2.
  int verticesNumber() const { return vertexCount; }
  // Unchecked: i must be below verticesNumber().
  void vertex(unsigned int i, double* out) const {
    out[0] = vertices[i].x;
    out[1] = vertices[i].y;
    out[2] = vertices[i].z;
  }
  // The ring of vertex i, six slots. Unchecked like vertex().
  const int32_t* neighbors(unsigned int i) const { return vertices[i].neighbors; }

  int edgesNumber() const { return 3 * vertexCount - 6; }
  int trianglesNumber() const { return 2 * vertexCount - 4; }
  // Each edge once as (i, n), i < n: 2 * edgesNumber() values.
  void edges(unsigned int* out) const;
  // Each triangle once as three indices: 3 * trianglesNumber() values.
  void triangles(unsigned int* out) const;

private:
  void Create6neighbor(int divider);

  int32_t vertexCount = 0;
  std::vector<SphearVertex> vertices;
};
