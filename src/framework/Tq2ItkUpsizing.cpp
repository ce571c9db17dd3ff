// The two 2x upsizings of a binary image, onto the grid whose voxel (2i, 2j, 2k) is
// input voxel (i, j, k) and whose spacing is half the input's.

#include "framework/Tq2Itk.h"

#include "itkIdentityTransform.h"
#include "itkMacro.h"
#include "itkResampleImageFilter.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

// One fill phase: the parity class of the doubled positions it fills and the lines
// through each of them, along which it looks at the two opposite neighbours. A
// direction moves only along the axes of parity 1, so both neighbours lie inside the
// grid and in classes other than the phase's own.
struct UpsizeFillPhase {
  int parity[3];
  int directionCount;
  int directions[13][3];
};

// Midpoints along z, y, x; then the centres of the y-z, x-z and x-y squares; then the
// cube centres. Later phases read what earlier ones wrote, so the order matters.
constexpr UpsizeFillPhase upsizeFillPhases[7] = {
    {{0, 0, 1}, 1, {{0, 0, 1}}},
    {{0, 1, 0}, 1, {{0, 1, 0}}},
    {{1, 0, 0}, 1, {{1, 0, 0}}},
    {{0, 1, 1}, 4, {{0, 0, 1}, {0, 1, 0}, {0, 1, 1}, {0, -1, 1}}},
    {{1, 0, 1}, 4, {{0, 0, 1}, {1, 0, 0}, {1, 0, 1}, {-1, 0, 1}}},
    {{1, 1, 0}, 4, {{1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {-1, 1, 0}}},
    {{1, 1, 1},
     13,
     {{0, 0, 1},
      {0, 1, 0},
      {1, 0, 0},
      {0, 1, 1},
      {1, 1, 0},
      {1, 0, 1},
      {0, -1, 1},
      {-1, 1, 0},
      {-1, 0, 1},
      {1, 1, 1},
      {-1, 1, 1},
      {-1, -1, 1},
      {1, -1, 1}}},
};

// Twice the voxels of the image's largest possible region along every axis, at half
// its spacing.
void doubledGrid(const StoredImage* image, StoredImage::SizeType* size,
                 StoredImage::SpacingType* spacing) {
  for (unsigned axis = 0; axis < 3; ++axis) {
    (*size)[axis] = 2 * image->GetLargestPossibleRegion().GetSize()[axis];
    (*spacing)[axis] = image->GetSpacing()[axis] / 2;
  }
}

} // namespace

template <>
StoredImage::Pointer Tq2Itk<unsigned char>::getUpsizedBinaryM(StoredImage::Pointer image) {
  // The buffer is read directly, so it must hold the whole image.
  if (image->GetBufferedRegion() != image->GetLargestPossibleRegion())
    itkGenericExceptionMacro("getUpsizedBinaryM: the image is not buffered whole");

  StoredImage::SizeType size;
  StoredImage::SpacingType spacing;
  doubledGrid(image, &size, &spacing);
  StoredImage::Pointer doubled = StoredImage::New();
  doubled->SetRegions(StoredImage::RegionType(size));
  doubled->SetSpacing(spacing); // origin 0, direction identity
  doubled->Allocate(true);

  const std::ptrdiff_t nx = static_cast<std::ptrdiff_t>(size[0]);
  const std::ptrdiff_t ny = static_cast<std::ptrdiff_t>(size[1]);
  const std::ptrdiff_t nz = static_cast<std::ptrdiff_t>(size[2]);
  const std::ptrdiff_t strideY = nx;
  const std::ptrdiff_t strideZ = nx * ny;

  // Which rows (y, z) hold a non-zero voxel: a line whose row before or after is all 0
  // sets nothing, which spares most of the work on a sparse object.
  std::vector<char> rowSet(static_cast<std::size_t>(ny * nz), 0);
  auto rowIndex = [ny](std::ptrdiff_t y, std::ptrdiff_t z) { return z * ny + y; };

  const unsigned char* in = image->GetBufferPointer();
  unsigned char* out = doubled->GetBufferPointer();
  for (std::ptrdiff_t z = 0; z < nz; z += 2)
    for (std::ptrdiff_t y = 0; y < ny; y += 2) {
      unsigned char* row = out + z * strideZ + y * strideY;
      unsigned char any = 0;
      for (std::ptrdiff_t x = 0; x < nx; x += 2) {
        row[x] = *in++;
        any |= row[x];
      }
      rowSet[rowIndex(y, z)] = any != 0;
    }

  // Each phase writes only its own parity class and reads only the others, so all lines
  // of a phase can be taken in one pass over its rows. A row is worked on whole, in a
  // copy: positions of other classes get min & 0 and keep their values, so the copy
  // goes back in one piece. The last plane of each axis is never written and stays 0.
  std::vector<unsigned char> inClass(static_cast<std::size_t>(nx));
  std::vector<unsigned char> value(static_cast<std::size_t>(nx));
  for (const UpsizeFillPhase& phase : upsizeFillPhases) {
    for (std::ptrdiff_t x = 0; x < nx; ++x)
      inClass[x] = (x & 1) == phase.parity[0] ? 0xFF : 0;
    // Only phases of odd x parity have lines along x, so x - 1 and x + 1 stay in the row.
    const std::ptrdiff_t from = phase.parity[0];
    const std::ptrdiff_t to = nx - 1;
    for (std::ptrdiff_t z = phase.parity[2]; z < nz - 1; z += 2)
      for (std::ptrdiff_t y = phase.parity[1]; y < ny - 1; y += 2) {
        std::ptrdiff_t steps[13];
        int lines = 0;
        for (int d = 0; d < phase.directionCount; ++d) {
          const int* direction = phase.directions[d];
          if (rowSet[rowIndex(y - direction[1], z - direction[2])] &&
              rowSet[rowIndex(y + direction[1], z + direction[2])])
            steps[lines++] = direction[0] + direction[1] * strideY + direction[2] * strideZ;
        }
        if (lines == 0)
          continue;

        unsigned char* row = out + z * strideZ + y * strideY;
        std::copy(row + from, row + to, value.data() + from);
        for (int d = 0; d < lines; ++d) {
          const unsigned char* before = row - steps[d];
          const unsigned char* after = row + steps[d];
          for (std::ptrdiff_t x = from; x < to; ++x)
            value[x] = std::max(
                value[x], static_cast<unsigned char>(std::min(before[x], after[x]) & inClass[x]));
        }
        std::copy(value.data() + from, value.data() + to, row + from);
        rowSet[rowIndex(y, z)] = std::any_of(row, row + nx, [](unsigned char v) { return v != 0; });
      }
  }
  return doubled;
}

template <>
StoredImage::Pointer Tq2Itk<unsigned char>::getUpsizedBinaryI(StoredImage::Pointer image) {
  StoredImage::SizeType size;
  StoredImage::SpacingType spacing;
  doubledGrid(image, &size, &spacing);

  // With the input's origin and direction, doubled voxel (2i, 2j, 2k) samples input
  // voxel (i, j, k) exactly; the positions between are interpolated linearly.
  auto resample = itk::ResampleImageFilter<StoredImage, StoredImage, double, double>::New();
  resample->SetInput(image);
  resample->SetSize(size);
  resample->SetOutputSpacing(spacing);
  resample->SetOutputOrigin(image->GetOrigin());
  resample->SetOutputDirection(image->GetDirection());
  resample->SetTransform(itk::IdentityTransform<double, 3u>::New());
  resample->UpdateLargestPossibleRegion();
  StoredImage::Pointer doubled = resample->GetOutput();
  doubled->DisconnectPipeline();
  return doubled;
}
