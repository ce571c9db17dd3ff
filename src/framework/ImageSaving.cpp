#include "framework/ImageSaving.h"

#include "framework/ItkErrorPrint.h"

#include "itkImageFileReader.h"
#include "itkImageFileWriter.h"
#include "itkImageIOFactory.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <sys/stat.h>

namespace {

bool fileExists(const char* file) {
  struct stat status;
  return ::stat(file, &status) == 0;
}

// PNG, JPEG and BMP hold one slice: ITK would silently write slice 0 of a
// volume and drop the rest. (ITK's SupportsDimension() cannot tell: several
// volume formats do not override its two-dimensional default.)
bool dropsSlices(const char* file, const StoredImage* stored) {
  if (stored == nullptr || stored->GetLargestPossibleRegion().GetSize()[2] <= 1)
    return false;
  itk::ImageIOBase::Pointer io =
      itk::ImageIOFactory::CreateImageIO(file, itk::IOFileModeEnum::WriteMode);
  if (!io)
    return false;
  const std::string format = io->GetNameOfClass();
  return format == "PNGImageIO" || format == "JPEGImageIO" || format == "BMPImageIO";
}

// Some of ITK's writers (NIfTI above all) report success when the file could
// not be created or was written only in part, so a written file is read back
// and compared before the write counts as done. JPEG is lossy: only its size
// can be compared.
bool holdsImage(const char* file, const StoredImage* written) {
  auto reader = itk::ImageFileReader<StoredImage>::New();
  reader->SetFileName(file);
  reader->Update();
  const StoredImage* back = reader->GetOutput();
  if (back->GetLargestPossibleRegion().GetSize() != written->GetLargestPossibleRegion().GetSize())
    return false;
  if (std::string(reader->GetImageIO()->GetNameOfClass()) == "JPEGImageIO")
    return true;
  const size_t count = written->GetPixelContainer()->Size();
  return std::memcmp(back->GetBufferPointer(), written->GetBufferPointer(), count) == 0;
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
    if (holdsImage(file, result->itkImage.GetPointer()))
      return true;
    std::cout << "The file " << file << " does not hold the image that was written to it.\n";
  } catch (const itk::ExceptionObject& error) {
    printItkError(error);
  }
  if (!existed)
    std::remove(file);
  return false;
}
