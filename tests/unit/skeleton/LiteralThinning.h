#ifndef LiteralThinning_h
#define LiteralThinning_h

// The thinning exactly as its algorithm reads: full region scans with an ITK neighbourhood
// iterator, the octant table as printed, labelling by recursion over an int cube. Slow and
// plain on purpose: the filter's fast form must give the same voxels.

#include "itkImage.h"

#include <array>

namespace literal {
using BinaryImage = itk::Image<unsigned char, 3>;
using Neighbourhood = std::array<int, 27>;

// The Euler octant table as printed: odd codes 1..127 from the rows, code c + 128 as code c
// except 129, even codes 0.
void printedEulerLookupTable(int table[256]);

bool isEulerInvariant(const Neighbourhood& neighbourhood, const int* table);

// With the mend: a voxel without set neighbours is not simple.
bool isSimplePoint(const Neighbourhood& neighbourhood);

void octreeLabeling(int octant, int label, int* cube);

// Thins a copy of the input (non-zero = object); passes, when given, receives the count.
BinaryImage::Pointer thin(const BinaryImage* input, unsigned* passes = nullptr);
} // namespace literal

#endif
