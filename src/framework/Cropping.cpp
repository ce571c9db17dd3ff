/*
 * Takes the box spanned by fiducial points 0, 1, … and hands it to crop; fails without fiducial 0.
 */
#include "framework/ObTool.h"

#include <algorithm>

OB_TOOL(Cropping)

void Cropping::initialize() {
  createMethod("Crops all images. Fiducial points define borders.");
}

bool Cropping::runMethod() {
  itk::Index<3u> point;
  if (!getFiducial(0, &point))
    return false;
  itk::Index<3u> low = point;
  itk::Index<3u> high = point;
  // Stops at the first index that getFiducial refuses.
  for (unsigned i = 1; getFiducial(i, &point); ++i) {
    for (unsigned axis = 0; axis < 3; ++axis) {
      low[axis] = std::min(low[axis], point[axis]);
      high[axis] = std::max(high[axis], point[axis]);
    }
  }
  return crop(low, high);
}
