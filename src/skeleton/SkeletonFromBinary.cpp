#include "framework/ObTool.h"
#include "framework/Tq2Itk.h"
#include "skeleton/itkBinaryThinningImageFilter3D.h"

namespace {

// 255 on the skeleton of the non-zero voxels, 0 elsewhere.
StoredImage::Pointer skeletonImage(StoredImage::Pointer binary) {
  auto thinning = itk::BinaryThinningImageFilter3D<StoredImage, StoredImage>::New();
  thinning->SetInput(Tq2Itk<unsigned char>::getItk(binary));
  thinning->Update();
  // The thinned image holds 0 and 1; the rescale makes the skeleton 255.
  return Tq2Itk<unsigned char>::getTQNormalized(thinning->GetOutput());
}

} // namespace

OB_TOOL(SkeletonFromBinary)

void SkeletonFromBinary::initialize() {
  // The description is the tool's own text, odd as it reads.
  createMethod("Fills spaces in binary images");
}

bool SkeletonFromBinary::runMethod() {
  const ImageWithInfo& source = requireCurrentImage();
  appendResultImage(skeletonImage(source.itkImage), getObjectsName());
  return true;
}
