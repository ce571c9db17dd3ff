#include "skeleton/SkeletonTools.h"

#include "framework/Tq2Itk.h"
#include "skeleton/itkBinaryThinningImageFilter3D.h"

void SkeletonFromBinary::initialize() {
  // The description is the tool's own text, odd as it reads.
  createMethod("Fills spaces in binary images");
}

bool SkeletonFromBinary::runMethod() {
  ImageWithInfo* source = getCurrentImage();
  if (source == nullptr)
    return false;

  auto thinning = itk::BinaryThinningImageFilter3D<StoredImage, StoredImage>::New();
  thinning->SetInput(Tq2Itk<unsigned char>::getItk(source->itkImage));
  thinning->Update();

  // The thinned image holds 0 and 1; the rescale makes the skeleton 255.
  ImageWithInfo result;
  result.itkImage = Tq2Itk<unsigned char>::getTQNormalized(thinning->GetOutput());
  result.info = getObjectsName();
  appendImage(result, getObjectsName());
  return true;
}
