#include "framework/ObTool.h"
#include "framework/Tq2Itk.h"
#include "skeleton/BuildTree.h"
#include "skeleton/itkBinaryThinningImageFilter3D.h"

namespace {

// The tree traced from the skeleton of the binary image doubled along every axis
// (by ITK's resampling or by neighbour pairs), from the component nearest to the
// fiducial voxel when there is one.
Tree treeFromUpsizedBinary(StoredImage::Pointer binary, bool resample,
                           const itk::Index<3u>* fiducial) {
  const StoredImage::Pointer doubled = resample ? Tq2Itk<unsigned char>::getUpsizedBinaryI(binary)
                                                : Tq2Itk<unsigned char>::getUpsizedBinaryM(binary);
  auto thinning = itk::BinaryThinningImageFilter3D<StoredImage, StoredImage>::New();
  thinning->SetInput(doubled);
  thinning->Update();

  // Input voxel i lies at doubled position 2i; the doubled spacing is half the input's,
  // so the nodes come out in the input's physical frame.
  itk::Index<3u> doubledFiducial;
  if (fiducial != nullptr)
    for (unsigned axis = 0; axis < 3; ++axis)
      doubledFiducial[axis] = 2 * (*fiducial)[axis];
  return BuildTree<unsigned char>::skeletonToTree(thinning->GetOutput(),
                                                  fiducial ? &doubledFiducial : nullptr);
}

} // namespace

OB_TOOL(TreeFromUpsizedBinary)

void TreeFromUpsizedBinary::initialize() {
  createMethod("First it scales image up");
  createParameter("UpsizeMethod", "t;NeighborCheck;NeighborCheck;ItkResampleImageFilter", "");
}

bool TreeFromUpsizedBinary::runMethod() {
  const ImageWithInfo& source = requireCurrentImage();
  const bool resample = getStringParameter("UpsizeMethod") == "ItkResampleImageFilter";
  itk::Index<3u> fiducial;
  const bool hasFiducial = getCurrentFiducial(&fiducial);

  appendResultTree(
      treeFromUpsizedBinary(source.itkImage, resample, hasFiducial ? &fiducial : nullptr),
      kTreeColourNone);
  return true;
}
