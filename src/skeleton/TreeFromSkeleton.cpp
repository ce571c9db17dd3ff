#include "skeleton/SkeletonTools.h"

#include "framework/Tq2Itk.h"
#include "skeleton/BuildTree.h"

void TreeFromSkeleton::initialize() {
  createMethod("Center lines vectorization");
}

bool TreeFromSkeleton::runMethod() {
  ImageWithInfo* source = getCurrentImage();
  if (source == nullptr)
    return false;

  // The trace consumes the image it is given; the slot keeps its own.
  StoredImage::Pointer skeleton = Tq2Itk<unsigned char>::getItk(source->itkImage);
  itk::Index<3u> fiducial;
  const bool hasFiducial = getCurrentFiducial(&fiducial);
  Tree tree = BuildTree<unsigned char>::skeletonToTree(skeleton, hasFiducial ? &fiducial : nullptr);
  appendTree(tree, getObjectsName(), 0);
  return true;
}
