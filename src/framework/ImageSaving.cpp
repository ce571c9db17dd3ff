#include "framework/ImageSaving.h"

#include "itkImageFileWriter.h"
#include "itkImageIOFactory.h"

#include <cstdio>
#include <iostream>
#include <sys/stat.h>

namespace {

bool fileExists(const char* file) {
  struct stat status;
  return ::stat(file, &status) == 0;
}

// PNG, JPEG and BMP hold one slice: ITK would silently write slice 0 of a
// volume and drop the rest.
bool dropsSlices(const char* file, const StoredImage* stored) {
  if (stored == nullptr || stored->GetLargestPossibleRegion().GetSize()[2] <= 1)
    return false;
  itk::ImageIOBase::Pointer io =
      itk::ImageIOFactory::CreateImageIO(file, itk::IOFileModeEnum::WriteMode);
  return io && !io->SupportsDimension(3);
}

} // namespace

bool saveImageItkFactory(const char* file, ImageWithInfo* result) {
  const bool existed = fileExists(file);
  try {
    if (dropsSlices(file, result->itkImage.GetPointer())) {
      std::cout << "The image format of " << file << " holds a single slice; the image has "
                << result->itkImage->GetLargestPossibleRegion().GetSize()[2]
                << " slices and is not written.\n";
      return false;
    }
    auto writer = itk::ImageFileWriter<StoredImage>::New();
    writer->SetFileName(file);
    writer->SetInput(result->itkImage);
    writer->Update();
    return true;
  } catch (const itk::ExceptionObject& error) {
    error.Print(std::cout);
    std::cout << "\n";
    if (!existed)
      std::remove(file);
    return false;
  }
}
