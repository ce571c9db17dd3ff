#pragma once

// A bright ball on a dark background with a blurred edge, as a scan shows a
// round structure; the benchmark segments a large one, the tests small ones.

#include "itkImage.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ballvolume {

constexpr double kBackground = 20.0;
constexpr double kBall = 200.0;

struct Ball {
  std::array<unsigned, 3> size; // of the volume, in voxels
  std::array<double, 3> centre; // voxel index
  double radius;                // in voxels

  bool contains(unsigned x, unsigned y, unsigned z) const {
    const double dx = x - centre[0], dy = y - centre[1], dz = z - centre[2];
    return dx * dx + dy * dy + dz * dz <= radius * radius;
  }
  size_t voxelCount() const { return static_cast<size_t>(size[0]) * size[1] * size[2]; }
};

// The volume's voxels (x fastest): 200 in the ball and 20 outside, the edge
// smoothed by a Gaussian of one voxel, rounded to 8-bit values.
inline std::vector<uint8_t> blurredBall(const Ball& ball) {
  std::vector<uint8_t> voxels;
  voxels.reserve(ball.voxelCount());
  for (unsigned z = 0; z < ball.size[2]; ++z)
    for (unsigned y = 0; y < ball.size[1]; ++y)
      for (unsigned x = 0; x < ball.size[0]; ++x) {
        const double dx = x - ball.centre[0], dy = y - ball.centre[1], dz = z - ball.centre[2];
        const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
        const double inside = 0.5 * std::erfc((r - ball.radius) / std::sqrt(2.0));
        voxels.push_back(
            static_cast<uint8_t>(std::lround(kBackground + (kBall - kBackground) * inside)));
      }
  return voxels;
}

// The voxels as a float image at origin 0, spacing 1, identity direction.
inline itk::Image<float, 3u>::Pointer floatImage(const Ball& ball,
                                                 const std::vector<uint8_t>& voxels) {
  using Image = itk::Image<float, 3u>;
  auto image = Image::New();
  Image::SizeType size = {{ball.size[0], ball.size[1], ball.size[2]}};
  image->SetRegions(Image::RegionType(size));
  image->Allocate();
  float* out = image->GetBufferPointer();
  for (uint8_t v : voxels)
    *out++ = v;
  return image;
}

// The Dice overlap of the ball with the voxels for which `segmented` holds,
// and the share of the ball they cover.
template <typename Segmented>
void overlap(const Ball& ball, Segmented segmented, double* dice, double* covered) {
  size_t both = 0, inSegmentation = 0, inBall = 0;
  size_t i = 0;
  for (unsigned z = 0; z < ball.size[2]; ++z)
    for (unsigned y = 0; y < ball.size[1]; ++y)
      for (unsigned x = 0; x < ball.size[0]; ++x, ++i) {
        const bool s = segmented(i), b = ball.contains(x, y, z);
        both += s && b;
        inSegmentation += s;
        inBall += b;
      }
  *dice = 2.0 * static_cast<double>(both) / static_cast<double>(inSegmentation + inBall);
  *covered = static_cast<double>(both) / static_cast<double>(inBall);
}

} // namespace ballvolume
