#include "framework/ObTool.h"
#include "framework/Tq2Itk.h"
#include "skeleton/BuildTree.h"
#include "skeleton/itkBinaryThinningImageFilter3D.h"

OB_TOOL(TreeFromUpsizedBinary)

void TreeFromUpsizedBinary::initialize() {
  createMethod("First it scales image up");
  createParameter("UpsizeMethod", "t;NeighborCheck;NeighborCheck;ItkResampleImageFilter", "");
}

bool TreeFromUpsizedBinary::runMethod() {
  const ImageWithInfo& source = requireCurrentImage();

  const StoredImage::Pointer doubled =
      getStringParameter("UpsizeMethod") == "ItkResampleImageFilter"
          ? Tq2Itk<unsigned char>::getUpsizedBinaryI(source.itkImage)
          : Tq2Itk<unsigned char>::getUpsizedBinaryM(source.itkImage);

  auto thinning = itk::BinaryThinningImageFilter3D<StoredImage, StoredImage>::New();
  thinning->SetInput(doubled);
  thinning->Update();

  // Input voxel i lies at doubled position 2i; the doubled spacing is half the input's,
  // so the nodes come out in the input's physical frame.
  itk::Index<3u> fiducial;
  const bool hasFiducial = getCurrentFiducial(&fiducial);
  if (hasFiducial)
    for (unsigned axis = 0; axis < 3; ++axis)
      fiducial[axis] *= 2;
  Tree tree = BuildTree<unsigned char>::skeletonToTree(thinning->GetOutput(),
                                                       hasFiducial ? &fiducial : nullptr);
  appendResultTree(tree, kTreeColourNone);
  return true;
}
