// The tool registry: one global object per tool, constructed in this file in
// registry order so that the order never depends on link order. Each object
// appends itself to objectPointers, which must therefore be defined first.

#include "console/ImageIoFactories.h"
#include "framework/Cropping.h"
#include "framework/ObTool.h"
#include "image/DirectVoxelTools.h"
#include "image/EightBitFilterTools.h"
#include "image/FloatFilterTools.h"
#include "image/VesselnessTool.h"
#include "measure/RadiiFromMultiscaleVesselness.h"
#include "skeleton/SkeletonTools.h"

#include <vector>

std::vector<ObTool*> objectPointers;

namespace {
// Every image format is registered before main reads or writes a file.
[[maybe_unused]] const bool imageIoFactoriesRegistered = (registerImageIoFactories(), true);
} // namespace

Cropping objectCropping;
Inversion objectInversion;
ColorMultiplication objectColorMultiplication;
ColorAddition objectColorAddition;
GaussianLowPass objectGaussianLowPass;
Gradient objectGradient;
Laplacian objectLaplacian;
CannyEdges objectCannyEdges;
Thresholding objectThresholding;
FloodFilling objectFloodFilling;
Median objectMedian;
Dilation objectDilation;
Erosion objectErosion;
Vesselness objectVesselness;
HoleFilling objectHoleFilling;
TopHat objectTopHat;
SkeletonFromBinary objectSkeletonFromBinary;
TreeFromSkeleton objectTreeFromSkeleton;
TreeFromUpsizedBinary objectTreeFromUpsizedBinary;
RadiiFromMultiscaleVesselness objectRadiiFromMultiscaleVesselness;
