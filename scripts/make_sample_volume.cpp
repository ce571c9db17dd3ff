// Writes the small grey-level volume on which the README's first command runs
// the help text's pipeline: a few branching bright tubes of different radii on
// a darker, slightly noisy background.
//
// Usage: ob4sample <output image file> [size [truth file]]
//
// The truth file lists the tubes, one per line: the two end points of the
// centreline and the radius, in physical units.

#include "SampleTubes.h"
#include "io/ImageIoFactories.h"

#include "itkImage.h"
#include "itkImageFileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "Usage: ob4sample <output image file> [size [truth file]]\n");
    return 2;
  }
  const int n = argc >= 3 ? std::atoi(argv[2]) : 64;
  if (n < 16 || n > 512) {
    std::fprintf(stderr, "size must lie between 16 and 512\n");
    return 2;
  }
  const std::vector<TubeSegment> tree = sampleTubes(n);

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
        for (const TubeSegment& segment : tree) {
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
  if (argc == 4) {
    std::FILE* truth = std::fopen(argv[3], "w");
    if (truth == nullptr)
      return 1;
    for (const TubeSegment& t : tree)
      std::fprintf(truth, "%.17g %.17g %.17g %.17g %.17g %.17g %.17g\n", t.from[0], t.from[1],
                   t.from[2], t.to[0], t.to[1], t.to[2], t.radius);
    if (std::fclose(truth) != 0)
      return 1;
  }
  return 0;
}
