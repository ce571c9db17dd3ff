/*
 * Builds random 8-bit test volumes and compares stored images exactly. randomVolume draws size,
 * spacing and origin, then fills the buffer from a 2x2x2 grid of grey levels, with noise on about
 * three voxels in four. sameImage checks region, spacing, origin, direction and raw bytes. Every
 * draw comes from the generator passed in, so the same generator state gives the same volume.
 */
#include "unit/image/RandomVolumes.h"

#include <cstring>

StoredImage::Pointer randomVolume(std::mt19937& random) {
  std::uniform_int_distribution<unsigned> side(6, 17);
  std::uniform_real_distribution<double> spacing(0.4, 2.5);
  std::uniform_real_distribution<double> origin(-10.0, 10.0);
  auto image = StoredImage::New();
  StoredImage::SizeType size = {{side(random), side(random), side(random)}};
  image->SetRegions(StoredImage::RegionType(size));
  StoredImage::SpacingType s;
  StoredImage::PointType o;
  for (unsigned axis = 0; axis < 3; ++axis) {
    s[axis] = spacing(random);
    o[axis] = origin(random);
  }
  image->SetSpacing(s);
  image->SetOrigin(o);
  image->Allocate();

  // The levels include the extremes 0 and 255, so clamping and saturation are exercised.
  const int levels[] = {0, 40, 128, 200, 255};
  std::uniform_int_distribution<int> level(0, 4);
  std::uniform_int_distribution<int> noise(-30, 30);
  std::uniform_int_distribution<int> flat(0, 3);
  const int blockLevel[2][2][2] = {{{levels[level(random)], levels[level(random)]},
                                    {levels[level(random)], levels[level(random)]}},
                                   {{levels[level(random)], levels[level(random)]},
                                    {levels[level(random)], levels[level(random)]}}};
  unsigned char* voxel = image->GetBufferPointer();
  for (unsigned z = 0; z < size[2]; ++z)
    for (unsigned y = 0; y < size[1]; ++y)
      for (unsigned x = 0; x < size[0]; ++x) {
        // 2 * z / size[2] is 0 in the lower half of an axis and 1 in the upper half. With 7
        // voxels, z = 3 gives 6 / 7 = 0 and z = 4 gives 8 / 7 = 1, so each axis splits into two
        // blocks.
        const int base = blockLevel[2 * z / size[2]][2 * y / size[1]][2 * x / size[0]];
        // When flat draws 0 (one voxel in four), the voxel keeps the bare block level, which makes
        // plateaus. The rest get noise in -30..30 and are then clamped to 0..255.
        const int v = flat(random) == 0 ? base : base + noise(random);
        *voxel++ = static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
  return image;
}

bool sameImage(const StoredImage* a, const StoredImage* b) {
  // The && chain checks the regions first, so memcmp only runs on equal-sized buffers. Its length
  // is a's pixel count, which equals the byte count at one byte per voxel.
  return a->GetLargestPossibleRegion() == b->GetLargestPossibleRegion() &&
         a->GetSpacing() == b->GetSpacing() && a->GetOrigin() == b->GetOrigin() &&
         a->GetDirection() == b->GetDirection() &&
         std::memcmp(a->GetBufferPointer(), b->GetBufferPointer(),
                     a->GetPixelContainer()->Size()) == 0;
}
