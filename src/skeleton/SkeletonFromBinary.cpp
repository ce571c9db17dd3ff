#include "framework/ObTool.h"
#include "framework/Tq2Itk.h"
#include "skeleton/itkBinaryThinningImageFilter3D.h"

OB_TOOL(SkeletonFromBinary)

void SkeletonFromBinary::initialize() {
  // The description is the tool's own text, odd as it reads.
  createMethod("Fills spaces in binary images");
}

bool SkeletonFromBinary::runMethod() {
  const ImageWithInfo& source = requireCurrentImage();

  auto thinning = itk::BinaryThinningImageFilter3D<StoredImage, StoredImage>::New();
  thinning->SetInput(Tq2Itk<unsigned char>::getItk(source.itkImage));
  thinning->Update();

  // The thinned image holds 0 and 1; the rescale makes the skeleton 255.
  appendResultImage(Tq2Itk<unsigned char>::getTQNormalized(thinning->GetOutput()),
                    getObjectsName());
  return true;
}
