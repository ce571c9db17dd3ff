/*
 * Checks shared by the level-set tools, run before any filter. Each check tests one parameter
 * against the limits declared in the header. On failure it ends the run with a ToolFailure whose
 * message names the rejected value.
 */
#include "image/LevelSetSettings.h"

#include "framework/RunState.h"
#include "framework/ToolFailure.h"
#include "util/NumberFormat.h"

void requireIterationCount(const std::string& name, int32_t count) {
  // Both ends are inclusive: 0 and kMostLevelSetIterations pass, while -1 and
  // kMostLevelSetIterations + 1 are refused.
  if (count < 0 || count > kMostLevelSetIterations)
    throw ToolFailure("Aborting: Parameter " + name + "=" + std::to_string(count) +
                      " is not an iteration count from 0 to " +
                      std::to_string(kMostLevelSetIterations));
}

void requireCurvesSigma(float sigma) {
  // A sigma of 0 or below skips the range test entirely. A NaN fails both comparisons, so it also
  // skips the test.
  if (sigma > 0.0f && (sigma < kLeastCurvesSigma || sigma > kMostCurvesSigma))
    throw ToolFailure("Aborting: Parameter Sigma=" + formatNumber(sigma) +
                      " is not from 0.002 to 5000: ITK's recursive Gaussian gives no finite "
                      "gradient there");
}

void requireSeedInImage(const itk::Index<3u>& fiducial, const StoredImage& image) {
  // Every axis is checked for the not-given marker before the region test. A partly given point is
  // therefore reported as incomplete rather than as lying outside the image.
  for (unsigned axis = 0; axis < 3; ++axis)
    if (fiducial[axis] == kFiducialNotGiven)
      throw ToolFailure("Aborting: Fiducial point is only partly given: set all of -x, -y and -z");
  const StoredImage::RegionType region = image.GetLargestPossibleRegion();
  if (!region.IsInside(fiducial)) {
    // The size is only needed for the message, so it is read only once the point is known to lie
    // outside.
    const StoredImage::SizeType size = region.GetSize();
    throw ToolFailure("Aborting: Fiducial point (" + std::to_string(fiducial[0]) + ", " +
                      std::to_string(fiducial[1]) + ", " + std::to_string(fiducial[2]) +
                      ") lies outside the image of " + std::to_string(size[0]) + " x " +
                      std::to_string(size[1]) + " x " + std::to_string(size[2]) + " voxels");
  }
}
