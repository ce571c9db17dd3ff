#ifndef itkBinaryThinningImageFilter3D_hxx
#define itkBinaryThinningImageFilter3D_hxx

#include "itkBinaryThinningImageFilter3D.h"

#include "itkImageScanlineConstIterator.h"
#include "itkImageScanlineIterator.h"
#include "itkNumericTraits.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace itk {
namespace BinaryThinning3D {
// Neighbour numbers n of the seven non-centre voxels of each Euler octant, for the code
// bits 128, 64, 32, 16, 8, 4, 2 in this order; bit 1 is the centre. Bit 128 is always the
// corner opposite the centre.
inline constexpr int eulerOctantNeighbours[8][7] = {
    {24, 25, 15, 16, 21, 22, 12}, {26, 23, 17, 14, 25, 22, 16}, {18, 21, 9, 12, 19, 22, 10},
    {20, 23, 19, 22, 11, 14, 10}, {6, 15, 7, 16, 3, 12, 4},     {8, 7, 17, 16, 5, 4, 14},
    {0, 9, 3, 12, 1, 10, 4},      {2, 1, 11, 10, 5, 4, 14}};

// The Euler octant codes by z-slices of the neighbourhood (9 bits each, bit n - 9 * slice for
// neighbour n): each octant covers two neighbouring slices, and these tables give the code
// bits that each of its two slices contributes.
struct EulerSliceBits {
  int lowerSlice[8];
  unsigned char lower[8][512];
  unsigned char upper[8][512];
};

constexpr EulerSliceBits makeEulerSliceBits() {
  EulerSliceBits t{};
  for (int o = 0; o < 8; ++o) {
    int lowest = 2;
    for (int n : eulerOctantNeighbours[o])
      lowest = n / 9 < lowest ? n / 9 : lowest;
    t.lowerSlice[o] = lowest;
    for (int slice = 0; slice < 512; ++slice)
      for (int i = 0; i < 7; ++i) {
        const int n = eulerOctantNeighbours[o][i];
        if ((slice >> (n % 9)) & 1)
          (n / 9 == lowest ? t.lower : t.upper)[o][slice] |= static_cast<unsigned char>(128 >> i);
      }
  }
  return t;
}

inline constexpr EulerSliceBits eulerSliceBits = makeEulerSliceBits();

// Cube positions of the eight labelling octants (the 2x2x2 blocks around the centre).
inline constexpr int labellingOctantPositions[8][7] = {
    {0, 1, 3, 4, 9, 10, 12},      {1, 2, 4, 5, 10, 11, 13},    {3, 4, 6, 7, 12, 14, 15},
    {4, 5, 7, 8, 13, 15, 16},     {9, 10, 12, 17, 18, 20, 21}, {10, 11, 13, 18, 19, 21, 22},
    {12, 14, 15, 20, 21, 23, 24}, {13, 15, 16, 21, 22, 24, 25}};

constexpr std::uint32_t labellingOctantMask(int octantIndex) {
  std::uint32_t mask = 0;
  for (int position : labellingOctantPositions[octantIndex])
    mask |= std::uint32_t{1} << position;
  return mask;
}

inline constexpr std::uint32_t labellingOctantMasks[8] = {
    labellingOctantMask(0), labellingOctantMask(1), labellingOctantMask(2), labellingOctantMask(3),
    labellingOctantMask(4), labellingOctantMask(5), labellingOctantMask(6), labellingOctantMask(7)};

// Labelling starts at each position from the lowest-numbered octant that contains it.
constexpr int lowestLabellingOctant(int position) {
  for (int octant = 0; octant < 8; ++octant)
    if (labellingOctantMasks[octant] & (std::uint32_t{1} << position))
      return octant + 1;
  return 0;
}

constexpr std::uint32_t centreBit = std::uint32_t{1} << 13;
} // namespace BinaryThinning3D

template <typename TInputImage, typename TOutputImage>
BinaryThinningImageFilter3D<TInputImage, TOutputImage>::BinaryThinningImageFilter3D() {
  this->SetNumberOfRequiredOutputs(1);
  OutputImagePointer thinImage = OutputImageType::New();
  this->SetNthOutput(0, thinImage.GetPointer());
}

template <typename TInputImage, typename TOutputImage>
void BinaryThinningImageFilter3D<TInputImage, TOutputImage>::GenerateData() {
  this->PrepareData();
  this->ComputeThinImage();
}

template <typename TInputImage, typename TOutputImage>
void BinaryThinningImageFilter3D<TInputImage, TOutputImage>::PrepareData() {
  OutputImagePointer thinImage = this->GetOutput();
  InputImageConstPointer inputImage = this->GetInput();

  thinImage->SetBufferedRegion(thinImage->GetRequestedRegion());
  thinImage->Allocate();
  const RegionType region = thinImage->GetRequestedRegion();
  if (region.GetNumberOfPixels() == 0)
    return;

  // Line by line in region order; each line is contiguous in both buffers.
  ImageScanlineConstIterator<TInputImage> it(inputImage, region);
  ImageScanlineIterator<TOutputImage> ot(thinImage, region);
  const SizeValueType lineLength = region.GetSize(0);
  const auto inputZero = NumericTraits<typename TInputImage::PixelType>::ZeroValue();
  const auto one = NumericTraits<OutputImagePixelType>::OneValue();
  const auto zero = NumericTraits<OutputImagePixelType>::ZeroValue();
  for (; !ot.IsAtEnd(); it.NextLine(), ot.NextLine()) {
    const typename TInputImage::PixelType* in = &it.Value();
    OutputImagePixelType* out = &ot.Value();
    for (SizeValueType x = 0; x < lineLength; ++x)
      out[x] = in[x] != inputZero ? one : zero;
  }
}

template <typename TInputImage, typename TOutputImage>
void BinaryThinningImageFilter3D<TInputImage, TOutputImage>::ComputeThinImage() {
  OutputImagePointer thinImage = this->GetOutput();
  const RegionType region = thinImage->GetRequestedRegion();
  if (region.GetNumberOfPixels() == 0)
    return;
  // PrepareData made the buffer exactly the requested region.
  if (thinImage->GetBufferedRegion() != region)
    itkExceptionMacro(<< "The thinning image must be buffered over its requested region");

  int eulerLookupTable[256];
  fillEulerLookupTable(eulerLookupTable);
  thinBuffer(thinImage->GetBufferPointer(), region.GetSize(), eulerLookupTable);
}

template <typename TInputImage, typename TOutputImage>
SizeValueType BinaryThinningImageFilter3D<TInputImage, TOutputImage>::thinBuffer(
    OutputImagePixelType* voxels, const SizeType& size, const int* eulerLookupTable) {
  using Offset = std::ptrdiff_t;
  const Offset nx = static_cast<Offset>(size[0]);
  const Offset ny = static_cast<Offset>(size[1]);
  const Offset nz = static_cast<Offset>(size[2]);
  const Offset sxy = nx * ny;
  if (nx == 0 || ny == 0 || nz == 0)
    return 0;

  Offset neighbourOffsets[27];
  for (int n = 0; n < 27; ++n)
    neighbourOffsets[n] = (n % 3 - 1) + nx * ((n / 3) % 3 - 1) + sxy * (n / 9 - 1);
  // The border directions in sweep order: -y, +y, +x, -x, +z, -z, as neighbour numbers.
  constexpr int borderNeighbours[6] = {10, 16, 14, 12, 22, 4};
  constexpr int faceNeighbours[6] = {12, 14, 10, 16, 4, 22};

  // Bits of a voxel beside its value (bit 0) while thinning runs: the voxel is in the
  // surface list; the voxel lies on the outer shell of the region, where neighbourhood
  // reads need bounds checks.
  using Pixel = OutputImagePixelType;
  constexpr Pixel object = 1;
  constexpr Pixel listed = 2;
  constexpr Pixel shell = 4;
  Pixel* const v = voxels;

  auto forEachShellVoxel = [&](auto&& visit) {
    for (Offset z = 0; z < nz; ++z)
      for (Offset y = 0; y < ny; ++y) {
        const Offset row = nx * y + sxy * z;
        if (z == 0 || z == nz - 1 || y == 0 || y == ny - 1)
          for (Offset x = 0; x < nx; ++x)
            visit(row + x);
        else {
          visit(row);
          visit(row + nx - 1);
        }
      }
  };
  forEachShellVoxel([&](Offset p) { v[p] |= shell; });

  // On the shell a neighbour outside the region reads as background.
  auto isInside = [&](Offset p, int n) {
    const Offset x = p % nx + n % 3 - 1;
    const Offset y = (p / nx) % ny + (n / 3) % 3 - 1;
    const Offset z = p / sxy + n / 9 - 1;
    return x >= 0 && x < nx && y >= 0 && y < ny && z >= 0 && z < nz;
  };
  auto isSetNeighbour = [&](Offset p, int n) {
    return (!(v[p] & shell) || isInside(p, n)) && (v[p + neighbourOffsets[n]] & object);
  };
  auto neighbourhoodAt = [&](Offset p) {
    NeighbourhoodCodeType code = 0;
    if (!(v[p] & shell)) {
#pragma GCC unroll 27
      for (int n = 0; n < 27; ++n)
        code |= static_cast<NeighbourhoodCodeType>(v[p + neighbourOffsets[n]] & object) << n;
    } else {
      for (int n = 0; n < 27; ++n)
        if (isInside(p, n))
          code |= static_cast<NeighbourhoodCodeType>(v[p + neighbourOffsets[n]] & object) << n;
    }
    return code;
  };

  // Only a voxel with a background 6-neighbour can be a candidate, and voxels only ever
  // turn to background. So each sweep visits just the surface list, kept in increasing
  // buffer index, which is the region's scan order: the same candidates in the same order
  // as a scan of every voxel.
  std::vector<Offset> surface;
  const Offset total = sxy * nz;
  for (Offset p = 0; p < total; ++p) {
    if constexpr (sizeof(Pixel) == 1) {
      // Most of a vessel volume is background: step over eight such voxels at once.
      constexpr std::uint64_t objectBits = 0x0101010101010101ull;
      std::uint64_t eight;
      if (p % 8 == 0 && p + 8 <= total && (std::memcpy(&eight, v + p, 8), !(eight & objectBits))) {
        p += 7;
        continue;
      }
    }
    if (!(v[p] & object))
      continue;
    bool exposed = (v[p] & shell) != 0;
    for (int i = 0; i < 6 && !exposed; ++i)
      exposed = !(v[p + neighbourOffsets[faceNeighbours[i]]] & object);
    if (exposed) {
      v[p] |= listed;
      surface.push_back(p);
    }
  }

  std::vector<Offset> candidates;
  std::vector<Offset> newlyExposed;
  std::vector<Offset> merged;
  SizeValueType passes = 0;
  for (bool changedInPass = true; changedInPass;) {
    ++passes;
    changedInPass = false;
    for (int borderNeighbour : borderNeighbours) {
      for (Offset p : surface) {
        if (isSetNeighbour(p, borderNeighbour))
          continue;
        const NeighbourhoodCodeType code = neighbourhoodAt(p);
        const NeighbourhoodCodeType neighbours = code & ~BinaryThinning3D::centreBit;
        // An end point has exactly one set neighbour. A voxel with none goes too: it would
        // fail the Euler test.
        if ((neighbours & (neighbours - 1)) == 0)
          continue;
        if (isEulerInvariant(code, eulerLookupTable) && isSimplePoint(code))
          candidates.push_back(p);
      }

      bool changed = false;
      for (Offset p : candidates) {
        v[p] &= ~object;
        if (!isSimplePoint(neighbourhoodAt(p))) {
          v[p] |= object;
          continue;
        }
        changed = true;
        v[p] &= ~listed;
        for (int n : faceNeighbours) {
          if (!isSetNeighbour(p, n))
            continue;
          const Offset q = p + neighbourOffsets[n];
          if (!(v[q] & listed)) {
            v[q] |= listed;
            newlyExposed.push_back(q);
          }
        }
      }
      candidates.clear();
      if (!changed)
        continue;
      changedInPass = true;

      // Candidates are all listed, so none of them is newly exposed.
      std::sort(newlyExposed.begin(), newlyExposed.end());
      merged.clear();
      auto next = newlyExposed.begin();
      for (Offset p : surface) {
        if (!(v[p] & object))
          continue;
        for (; next != newlyExposed.end() && *next < p; ++next)
          merged.push_back(*next);
        merged.push_back(p);
      }
      merged.insert(merged.end(), next, newlyExposed.end());
      newlyExposed.clear();
      surface.swap(merged);
    }
  }

  // Every voxel still listed is in the surface list; deleted ones are plain background
  // apart from the shell bit.
  for (Offset p : surface)
    v[p] &= ~listed;
  forEachShellVoxel([&](Offset p) { v[p] &= ~shell; });
  return passes;
}

template <typename TInputImage, typename TOutputImage>
void BinaryThinningImageFilter3D<TInputImage, TOutputImage>::fillEulerLookupTable(
    int eulerLookupTable[256]) {
  // Positions in the block of the voxel behind each code bit 2^b (b = 0 the centre), as
  // offsets from the centre; any of the eight octants gives the same table.
  int position[8][3] = {{0, 0, 0}};
  for (int b = 1; b < 8; ++b) {
    const int n = BinaryThinning3D::eulerOctantNeighbours[0][7 - b];
    position[b][0] = n % 3 - 1;
    position[b][1] = (n / 3) % 3 - 1;
    position[b][2] = n / 9 - 1;
  }

  // Eight times the Euler characteristic of the voxels of a set of code bits:
  // [not empty] - h/2 + f/4 - |S|/8, with h the halves of the block and f the
  // face-adjacent pairs that hold a voxel of the set.
  auto eightChi = [&](int bits) {
    if (bits == 0)
      return 0;
    int halves = 0;
    for (int axis = 0; axis < 3; ++axis)
      for (int value : {position[0][axis], position[7][axis]}) {
        bool touched = false;
        for (int b = 0; b < 8; ++b)
          touched |= ((bits >> b) & 1) && position[b][axis] == value;
        halves += touched;
      }
    int pairs = 0;
    for (int a = 0; a < 8; ++a)
      for (int b = a + 1; b < 8; ++b) {
        int differing = 0;
        for (int axis = 0; axis < 3; ++axis)
          differing += position[a][axis] != position[b][axis];
        pairs += differing == 1 && (((bits >> a) | (bits >> b)) & 1);
      }
    int voxels = 0;
    for (int b = 0; b < 8; ++b)
      voxels += (bits >> b) & 1;
    return 8 - 4 * halves + 2 * pairs - voxels;
  };

  for (int code = 0; code < 256; ++code)
    eulerLookupTable[code] = (code & 1) ? eightChi(code) - eightChi(code & ~1) : 0;
}

template <typename TInputImage, typename TOutputImage>
bool BinaryThinningImageFilter3D<TInputImage, TOutputImage>::isEulerInvariant(
    NeighbourhoodCodeType neighbourhood, const int* eulerLookupTable) {
  const unsigned slices[3] = {neighbourhood & 511u, (neighbourhood >> 9) & 511u,
                              (neighbourhood >> 18) & 511u};
  const auto& bits = BinaryThinning3D::eulerSliceBits;
  int sum = 0;
  for (int o = 0; o < 8; ++o) {
    const int lower = bits.lowerSlice[o];
    sum += eulerLookupTable[1 | bits.lower[o][slices[lower]] | bits.upper[o][slices[lower + 1]]];
  }
  return sum == 0;
}

template <typename TInputImage, typename TOutputImage>
bool BinaryThinningImageFilter3D<TInputImage, TOutputImage>::isSimplePoint(
    NeighbourhoodCodeType neighbourhood) {
  const NeighbourhoodCodeType belowCentre = BinaryThinning3D::centreBit - 1;
  LabellingCubeType cube =
      (neighbourhood & belowCentre) | ((neighbourhood >> 1) & ~belowCentre & ((1u << 26) - 1));
  if (cube == 0)
    return false;
  Octree_labeling(BinaryThinning3D::lowestLabellingOctant(__builtin_ctz(cube)), cube);
  // Anything still unlabelled would start a second component.
  return cube == 0;
}

template <typename TInputImage, typename TOutputImage>
void BinaryThinningImageFilter3D<TInputImage, TOutputImage>::Octree_labeling(
    int octant, LabellingCubeType& cube) {
  if (octant < 1 || octant > 8)
    return;
  // Labels breadth first, octant by octant: positions that share an octant are 26-adjacent,
  // and any two 26-adjacent neighbours of the centre share one, so the front grows over
  // exactly the component.
  LabellingCubeType front = cube & BinaryThinning3D::labellingOctantMasks[octant - 1];
  while (front) {
    cube &= ~front;
    LabellingCubeType reach = 0;
    for (LabellingCubeType mask : BinaryThinning3D::labellingOctantMasks)
      reach |= (mask & front) ? mask : 0;
    front = reach & cube;
  }
}

template <typename TInputImage, typename TOutputImage>
void BinaryThinningImageFilter3D<TInputImage, TOutputImage>::PrintSelf(std::ostream& os,
                                                                       Indent indent) const {
  Superclass::PrintSelf(os, indent);
  os << indent << "Thinning image: " << std::endl;
}
} // end namespace itk

#endif
