// Writes the small grey-level volume on which the README's first command runs
// the help text's pipeline: a few branching bright tubes of different radii on
// a darker, slightly noisy background.
//
// Usage: ob4sample <output image file> [size]

#include "console/ImageIoFactories.h"

#include "itkImage.h"
#include "itkImageFileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

struct Segment {
  double from[3];
  double to[3];
  double radius;
};

double distanceToSegment(const double p[3], const Segment& s) {
  double d[3], w[3];
  double length2 = 0.0, along = 0.0;
  for (int a = 0; a < 3; ++a) {
    d[a] = s.to[a] - s.from[a];
    w[a] = p[a] - s.from[a];
    length2 += d[a] * d[a];
    along += w[a] * d[a];
  }
  const double t = length2 > 0.0 ? std::clamp(along / length2, 0.0, 1.0) : 0.0;
  double sum = 0.0;
  for (int a = 0; a < 3; ++a) {
    const double e = w[a] - t * d[a];
    sum += e * e;
  }
  return std::sqrt(sum);
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "Usage: ob4sample <output image file> [size]\n");
    return 2;
  }
  const int n = argc == 3 ? std::atoi(argv[2]) : 64;
  if (n < 16 || n > 512) {
    std::fprintf(stderr, "size must lie between 16 and 512\n");
    return 2;
  }
  const double s = n / 64.0;
  // A trunk along z with two side branches and a thin twig, in a 64-voxel frame.
  const Segment tree[] = {
      {{32 * s, 32 * s, 4 * s}, {32 * s, 32 * s, 60 * s}, 4.0 * s},
      {{32 * s, 32 * s, 24 * s}, {54 * s, 40 * s, 44 * s}, 3.0 * s},
      {{32 * s, 32 * s, 40 * s}, {12 * s, 18 * s, 56 * s}, 2.5 * s},
      {{54 * s, 40 * s, 44 * s}, {56 * s, 56 * s, 58 * s}, 2.0 * s},
  };

  using Image = itk::Image<uint8_t, 3u>;
  auto volume = Image::New();
  Image::SizeType size = {{static_cast<size_t>(n), static_cast<size_t>(n), static_cast<size_t>(n)}};
  volume->SetRegions(Image::RegionType(size));
  volume->Allocate();
  std::mt19937 noise(2022);
  std::normal_distribution<double> grain(0.0, 6.0);
  uint8_t* voxel = volume->GetBufferPointer();
  for (int z = 0; z < n; ++z)
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const double p[3] = {double(x), double(y), double(z)};
        double value = 40.0;
        for (const Segment& segment : tree) {
          // A bright tube with a soft edge one voxel wide.
          const double edge = distanceToSegment(p, segment) - segment.radius;
          const double inside = 1.0 / (1.0 + std::exp(2.5 * edge));
          value = std::max(value, 40.0 + 170.0 * inside);
        }
        value += grain(noise);
        *voxel++ = static_cast<uint8_t>(std::clamp(value, 0.0, 255.0));
      }

  registerImageIoFactories();
  try {
    auto writer = itk::ImageFileWriter<Image>::New();
    writer->SetFileName(argv[1]);
    writer->SetInput(volume);
    writer->Update();
  } catch (const itk::ExceptionObject& error) {
    std::fprintf(stderr, "%s\n", error.GetDescription());
    return 1;
  }
  return 0;
}
