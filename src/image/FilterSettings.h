#pragma once

#include "itkIntTypes.h"
#include "itkVector.h"

#include <cstdint>
#include <string>

// Conversions from the parameters the filter tools read to the settings their
// ITK filters take.

// The 8-bit threshold of an integer parameter: through single precision and
// back to an integer, then its low 8 bits (256 gives 0, 300 gives 44, -1 gives
// 255).
unsigned char eightBitThreshold(int32_t value);

// Whether a radius parameter converts to a neighbourhood: above -1, finite,
// and small enough that the box of (2r+1)^3 voxels can be counted in 64 bits.
bool isUsableRadius(float radius);

// The radius in voxels, truncated toward zero (1.9 gives 1, 0.5 gives 0), of
// the radius parameter `name`. Throws ToolFailure naming the parameter and its
// value unless the radius is usable.
itk::SizeValueType ballRadiusInVoxels(const std::string& name, float radius);

// The Gaussian variance of a sigma parameter: squared in single precision, so
// a negative sigma acts as its absolute value.
double varianceOfSigma(float sigma);

// ITK's discrete Gaussian (inside CannyEdges too) builds its kernel along each axis
// from exp(variance / spacing^2): beyond the largest double every coefficient is
// lost and the result holds nothing. Throws ToolFailure naming Sigma where that
// happens along an axis of an image of `spacing`.
void requireFiniteGaussianKernel(float sigma, const itk::Vector<double, 3>& spacing);
