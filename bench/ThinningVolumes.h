#ifndef ThinningVolumes_h
#define ThinningVolumes_h

// Deterministic binary volumes for thinning: a branching vessel tree and a solid ball.
// The benchmark thins full-size ones; the tests compare small ones against the literal form.

#include "itkImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace thinningvolumes {
using BinaryImage = itk::Image<unsigned char, 3>;

// splitmix64: the same numbers on every platform and standard library.
class Random {
public:
  explicit Random(std::uint64_t seed) : m_State(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (m_State += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // Uniform in [a, b).
  double uniform(double a, double b) {
    return a + (b - a) * static_cast<double>(next() >> 11) * 0x1.0p-53;
  }

  // Uniform in 0..n-1.
  unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }

private:
  std::uint64_t m_State;
};

inline BinaryImage::Pointer makeEmpty(unsigned sx, unsigned sy, unsigned sz) {
  BinaryImage::Pointer image = BinaryImage::New();
  BinaryImage::SizeType size = {{sx, sy, sz}};
  image->SetRegions(size);
  image->Allocate(true);
  return image;
}

inline std::size_t countObjectVoxels(const BinaryImage* image) {
  const unsigned char* p = image->GetBufferPointer();
  return image->GetBufferedRegion().GetNumberOfPixels() -
         std::count(p, p + image->GetBufferedRegion().GetNumberOfPixels(), 0);
}

// A solid ball of 255 centred at (size/2, size/2, size/2).
inline BinaryImage::Pointer makeBall(unsigned size, double radius) {
  BinaryImage::Pointer image = makeEmpty(size, size, size);
  const double c = size / 2;
  for (unsigned z = 0; z < size; ++z)
    for (unsigned y = 0; y < size; ++y)
      for (unsigned x = 0; x < size; ++x) {
        const double d2 = (x - c) * (x - c) + (y - c) * (y - c) + (z - c) * (z - c);
        if (d2 <= radius * radius)
          image->SetPixel({{x, y, z}}, 255);
      }
  return image;
}

namespace detail {
struct Vec {
  double x, y, z;
};

inline Vec operator+(Vec a, Vec b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec operator-(Vec a, Vec b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec operator*(double s, Vec a) {
  return {s * a.x, s * a.y, s * a.z};
}
inline double dot(Vec a, Vec b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec cross(Vec a, Vec b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec normalized(Vec a) {
  return (1.0 / std::sqrt(dot(a, a))) * a;
}

inline Vec randomUnit(Random& random) {
  for (;;) {
    const Vec v{random.uniform(-1, 1), random.uniform(-1, 1), random.uniform(-1, 1)};
    const double l2 = dot(v, v);
    if (l2 > 0.01 && l2 <= 1)
      return normalized(v);
  }
}

// Fills every voxel whose centre lies within radius of the segment a-b.
inline void drawTube(BinaryImage* image, Vec a, Vec b, double radius) {
  const auto size = image->GetBufferedRegion().GetSize();
  const double lo[3] = {std::min(a.x, b.x) - radius, std::min(a.y, b.y) - radius,
                        std::min(a.z, b.z) - radius};
  const double hi[3] = {std::max(a.x, b.x) + radius, std::max(a.y, b.y) + radius,
                        std::max(a.z, b.z) + radius};
  long from[3], to[3];
  for (int i = 0; i < 3; ++i) {
    from[i] = std::max(0L, static_cast<long>(std::floor(lo[i])));
    to[i] = std::min(static_cast<long>(size[i]) - 1, static_cast<long>(std::ceil(hi[i])));
  }
  const Vec ab = b - a;
  const double length2 = dot(ab, ab);
  for (long z = from[2]; z <= to[2]; ++z)
    for (long y = from[1]; y <= to[1]; ++y)
      for (long x = from[0]; x <= to[0]; ++x) {
        const Vec p{double(x), double(y), double(z)};
        const double t = length2 > 0 ? std::clamp(dot(p - a, ab) / length2, 0.0, 1.0) : 0.0;
        const Vec d = p - (a + t * ab);
        if (dot(d, d) <= radius * radius)
          image->SetPixel({{x, y, z}}, 255);
      }
}

struct TreeShape {
  double size;
  double minRadius;
  double lengthPerRadius;
};

// One branch of a few jittered steps, then two children of Murray's-law radius turned
// apart by about 35 degrees, until the radius falls below the minimum.
inline void growBranch(BinaryImage* image, const TreeShape& shape, Random& random, Vec from,
                       Vec direction, double radius) {
  constexpr int steps = 4;
  const double stepLength = shape.lengthPerRadius * radius * random.uniform(0.8, 1.2) / steps;
  for (int s = 0; s < steps; ++s) {
    direction = normalized(direction + 0.25 * randomUnit(random));
    Vec to = from + stepLength * direction;
    // Reflect at the walls so that the tree stays inside.
    const double margin = radius + 1;
    double* coordinate[3] = {&to.x, &to.y, &to.z};
    double* heading[3] = {&direction.x, &direction.y, &direction.z};
    for (int i = 0; i < 3; ++i) {
      if (*coordinate[i] < margin) {
        *coordinate[i] = margin;
        *heading[i] = std::abs(*heading[i]);
      } else if (*coordinate[i] > shape.size - 1 - margin) {
        *coordinate[i] = shape.size - 1 - margin;
        *heading[i] = -std::abs(*heading[i]);
      }
    }
    drawTube(image, from, to, radius);
    from = to;
  }

  const double childRadius = radius * 0.7937; // 2^(-1/3)
  if (childRadius < shape.minRadius)
    return;
  const Vec axis = normalized(cross(direction, randomUnit(random)));
  const Vec side = cross(axis, direction);
  const double angle = random.uniform(0.45, 0.75);
  for (double sign : {1.0, -1.0}) {
    const Vec child = std::cos(angle) * direction + (sign * std::sin(angle)) * side;
    growBranch(image, shape, random, from, normalized(child), childRadius);
  }
}
} // namespace detail

// A vessel tree in a cube image: a root of rootRadius entering at the middle of the y = 0
// face, branching down to minRadius.
inline BinaryImage::Pointer makeVesselTree(unsigned size, double rootRadius, double minRadius,
                                           double lengthPerRadius, std::uint64_t seed) {
  BinaryImage::Pointer image = makeEmpty(size, size, size);
  Random random(seed);
  const detail::TreeShape shape{double(size), minRadius, lengthPerRadius};
  const double c = (size - 1) / 2.0;
  detail::growBranch(image, shape, random, {c, rootRadius + 1, c}, {0, 1, 0}, rootRadius);
  return image;
}
} // namespace thinningvolumes

#endif
