/*
 * Thins a binary 3-D image step by step in plain loops, as a reference to compare a faster filter
 * against. thin copies the input as 0/1 voxels and repeats passes of six direction sub-iterations.
 * Each sub-iteration first collects the border voxels that have more than one set neighbour and
 * pass both isEulerInvariant and isSimplePoint. It then deletes them one at a time, rechecking
 * simplicity against the image as it now stands. The Euler test sums table values over eight
 * octant codes. The simplicity test floods the set voxels of the 26-neighbourhood through
 * overlapping octants with octreeLabeling and requires exactly one component. Passes stop once all
 * six sub-iterations of a pass remove nothing.
 */
#include "LiteralThinning.h"

#include "itkConstantBoundaryCondition.h"
#include "itkImageRegionConstIterator.h"
#include "itkImageRegionIterator.h"
#include "itkNeighborhoodIterator.h"

#include <vector>

namespace literal {
namespace {
// The 64 values are those of the odd codes 1, 3, ..., 127, indexed by code / 2.
const int printedOddValues[64] = {1,  -1, -1, 1, -3, -1, -1, 1, -1, 1, 1, -1, 3, 1, 1, -1, //
                                  -3, -1, 3,  1, 1,  -1, 3,  1, -1, 1, 1, -1, 3, 1, 1, -1, //
                                  -3, 3,  -1, 1, 1,  3,  -1, 1, -1, 1, 1, -1, 3, 1, 1, -1, //
                                  1,  3,  3,  1, 5,  3,  3,  1, -1, 1, 1, -1, 3, 1, 1, -1};

// Bits 128, 64, 32, 16, 8, 4, 2 of each Euler octant, as neighbour numbers.
const int eulerOctants[8][7] = {{24, 25, 15, 16, 21, 22, 12}, {26, 23, 17, 14, 25, 22, 16},
                                {18, 21, 9, 12, 19, 22, 10},  {20, 23, 19, 22, 11, 14, 10},
                                {6, 15, 7, 16, 3, 12, 4},     {8, 7, 17, 16, 5, 4, 14},
                                {0, 9, 3, 12, 1, 10, 4},      {2, 1, 11, 10, 5, 4, 14}};

// Each row lists the seven positions of one 2x2x2 octant in the 26-entry cube, where the centre
// has been dropped and positions past 12 have moved down by one. Octants overlap, which lets the
// labelling spread from one octant to the next.
const int labellingOctants[8][7] = {{0, 1, 3, 4, 9, 10, 12},      {1, 2, 4, 5, 10, 11, 13},
                                    {3, 4, 6, 7, 12, 14, 15},     {4, 5, 7, 8, 13, 15, 16},
                                    {9, 10, 12, 17, 18, 20, 21},  {10, 11, 13, 18, 19, 21, 22},
                                    {12, 14, 15, 20, 21, 23, 24}, {13, 15, 16, 21, 22, 24, 25}};

bool octantHolds(int octant, int position) {
  for (int p : labellingOctants[octant - 1])
    if (p == position)
      return true;
  return false;
}

// Every position 0..25 lies in some octant. The result is 0 only for a position outside that
// range, and octreeLabeling ignores octant 0.
int startOctant(int position) {
  for (int octant = 1; octant <= 8; ++octant)
    if (octantHolds(octant, position))
      return octant;
  return 0;
}

// -y, +y, +x, -x, +z, -z
const int borderNeighbour[6] = {10, 16, 14, 12, 22, 4};

using Iterator =
    itk::NeighborhoodIterator<BinaryImage, itk::ConstantBoundaryCondition<BinaryImage>>;

// Neighbours outside the region read as the boundary condition's constant.
Neighbourhood read(const Iterator& it) {
  Neighbourhood n;
  for (int i = 0; i < 27; ++i)
    n[i] = it.GetPixel(i);
  return n;
}
} // namespace

// For example, code 131 takes table[3], code 129 is set apart, and every even code stays 0.
void printedEulerLookupTable(int table[256]) {
  for (int code = 0; code < 256; ++code)
    table[code] = 0;
  for (int code = 1; code < 128; code += 2)
    table[code] = printedOddValues[code / 2];
  for (int code = 3; code < 128; code += 2)
    table[code + 128] = table[code];
  table[129] = -7;
}

// The code starts at 1 for the set centre and adds one bit per set neighbour, so it is always odd
// and below 256. The voxel counts as invariant when the eight table values sum to zero.
bool isEulerInvariant(const Neighbourhood& neighbourhood, const int* table) {
  int sum = 0;
  for (const auto& octant : eulerOctants) {
    int code = 1;
    const int bits[7] = {128, 64, 32, 16, 8, 4, 2};
    for (int i = 0; i < 7; ++i)
      if (neighbourhood[octant[i]] == 1)
        code += bits[i];
    sum += table[code];
  }
  return sum == 0;
}

// A position is labelled only while it still holds 1. This bounds the recursion and lets the label
// spread into every other octant that shares the position.
void octreeLabeling(int octant, int label, int* cube) {
  if (octant < 1 || octant > 8)
    return;
  for (int position : labellingOctants[octant - 1]) {
    if (cube[position] != 1)
      continue;
    cube[position] = label;
    for (int other = 1; other <= 8; ++other)
      if (other != octant && octantHolds(other, position))
        octreeLabeling(other, label, cube);
  }
}

// The first set position floods its component with label 2. If any position still holds 1 after
// that, there is a second component and the voxel is not simple. With no set neighbours started
// stays false, so an isolated voxel is not simple either.
bool isSimplePoint(const Neighbourhood& neighbourhood) {
  int cube[26];
  for (int c = 0; c < 26; ++c)
    cube[c] = neighbourhood[c < 13 ? c : c + 1];
  int label = 2;
  bool started = false;
  for (int c = 0; c < 26; ++c) {
    if (cube[c] != 1)
      continue;
    octreeLabeling(startOctant(c), label, cube);
    if (started)
      return false;
    started = true;
    label = 3;
  }
  return started;
}

BinaryImage::Pointer thin(const BinaryImage* input, unsigned* passes) {
  const BinaryImage::RegionType region = input->GetBufferedRegion();
  BinaryImage::Pointer image = BinaryImage::New();
  image->CopyInformation(input);
  image->SetRegions(region);
  image->Allocate();
  // Every non-zero input voxel becomes 1, because all later tests compare against exactly 1.
  itk::ImageRegionConstIterator<BinaryImage> in(input, region);
  itk::ImageRegionIterator<BinaryImage> out(image, region);
  for (; !out.IsAtEnd(); ++in, ++out)
    out.Set(in.Get() != 0 ? 1 : 0);

  int table[256];
  printedEulerLookupTable(table);
  Iterator::RadiusType radius;
  radius.Fill(1);
  // The iterator reads the working image directly, so deletions made during the removal loop are
  // seen by later rechecks.
  Iterator it(radius, image, region);

  unsigned passCount = 0;
  for (;;) {
    ++passCount;
    int unchanged = 0;
    for (int direction = 0; direction < 6; ++direction) {
      std::vector<BinaryImage::IndexType> candidates;
      for (it.GoToBegin(); !it.IsAtEnd(); ++it) {
        // Only border voxels are considered: the centre is set and its neighbour in this direction
        // is 0.
        if (it.GetCenterPixel() != 1 || it.GetPixel(borderNeighbour[direction]) != 0)
          continue;
        const Neighbourhood n = read(it);
        int setNeighbours = 0;
        for (int i = 0; i < 27; ++i)
          setNeighbours += i != 13 && n[i] == 1;
        // Endpoints, voxels with exactly one set neighbour, are kept so that the ends of lines
        // survive.
        if (setNeighbours == 1)
          continue;
        if (!isEulerInvariant(n, table) || !isSimplePoint(n))
          continue;
        candidates.push_back(it.GetIndex());
      }
      bool changed = false;
      // Each candidate is removed, then its current neighbourhood is tested again; isSimplePoint
      // ignores the centre. The voxel is restored when an earlier deletion in the same
      // sub-iteration has made it non-simple.
      for (const auto& index : candidates) {
        image->SetPixel(index, 0);
        it.SetLocation(index);
        if (isSimplePoint(read(it)))
          changed = true;
        else
          image->SetPixel(index, 1);
      }
      unchanged += !changed;
    }
    // The final pass, which removes nothing, is included in the count stored in passes.
    if (unchanged == 6)
      break;
  }
  if (passes)
    *passes = passCount;
  return image;
}
} // namespace literal
