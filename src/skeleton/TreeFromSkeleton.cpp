#include "framework/ObTool.h"
#include "framework/Tq2Itk.h"
#include "skeleton/BuildTree.h"

OB_TOOL(TreeFromSkeleton)

void TreeFromSkeleton::initialize() {
  createMethod("Center lines vectorization");
}

bool TreeFromSkeleton::runMethod() {
  const ImageWithInfo& source = requireCurrentImage();

  // The trace consumes the image it is given; the slot keeps its own.
  StoredImage::Pointer skeleton = Tq2Itk<unsigned char>::getItk(source.itkImage);
  itk::Index<3u> fiducial;
  const bool hasFiducial = getCurrentFiducial(&fiducial);
  Tree tree = BuildTree<unsigned char>::skeletonToTree(skeleton, hasFiducial ? &fiducial : nullptr);
  appendResultTree(tree, kTreeColourNone);
  return true;
}
