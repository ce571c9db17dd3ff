#include "io/ImageLoading.h"

#include "io/ImageHeaderChecks.h"
#include "io/ProbeAllocationLimit.h"
#include "framework/ItkErrorPrint.h"
#include "util/NumberFormat.h"
#include "framework/RunState.h"
#include "framework/Tq2Itk.h"

#include "itkImageFileReader.h"
#include "itkImageIOFactory.h"

#include <cstdio>
#include <new>
#include <string>

#include <sys/stat.h>

namespace {

using FloatImage = itk::Image<float, 3u>;

// The reader's own output becomes the slot's image: nothing else holds it, so a copy
// would only cost time.
StoredImage::Pointer readEightBit(const char* file, itk::ImageIOBase* io, bool isSigned) {
  auto reader = itk::ImageFileReader<StoredImage>::New();
  reader->SetFileName(file);
  reader->SetImageIO(io);
  reader->Update();
  StoredImage::Pointer result = reader->GetOutput();
  result->DisconnectPipeline();
  if (isSigned) {
    // The reader kept each signed value's bit pattern; subtracting 128 modulo
    // 256 maps -128..127 onto 0..255 in order.
    unsigned char* voxel = result->GetBufferPointer();
    const size_t count = result->GetPixelContainer()->Size();
    for (size_t i = 0; i < count; ++i)
      voxel[i] = static_cast<unsigned char>(voxel[i] - 128);
  }
  return result;
}

StoredImage::Pointer readRescaled(const char* file, itk::ImageIOBase* io, float* minimum,
                                  float* maximum, std::string* refusal) {
  auto reader = itk::ImageFileReader<FloatImage>::New();
  reader->SetFileName(file);
  reader->SetImageIO(io);
  reader->Update();
  const FloatImage* read = reader->GetOutput();
  *refusal = checkVoxelValues(read->GetBufferPointer(), read->GetPixelContainer()->Size());
  if (!refusal->empty())
    return nullptr;
  StoredImage::Pointer result;
  Tq2Itk<float>::getTQNormalized(&result, reader->GetOutput(), minimum, maximum);
  return result;
}

// The loader's own refusal of a file: one line, after what ITK printed.
bool refuse(const char* file, const std::string& reason) {
  std::fflush(stdout);
  std::fprintf(stderr, "Aborting: Cannot read %s: %s\n", file, reason.c_str());
  return false;
}

std::string bracketed(double x, double y, double z) {
  return "[" + formatNumber(x) + ", " + formatNumber(y) + ", " + formatNumber(z) + "]";
}

// The reader that can read the file, or none. Beyond the file's own size, a margin for
// the readers' fixed buffers.
itk::ImageIOBase::Pointer probeReaders(const char* file) {
  constexpr std::size_t kMargin = std::size_t(64) << 20;
  struct stat status;
  const std::size_t bytes =
      ::stat(file, &status) == 0 && status.st_size > 0 ? std::size_t(status.st_size) : 0;
  struct Limit {
    explicit Limit(std::size_t limit) { probeAllocationLimit = limit; }
    ~Limit() { probeAllocationLimit = 0; }
  } limit(bytes + kMargin);
  return itk::ImageIOFactory::CreateImageIO(file, itk::IOFileModeEnum::ReadMode);
}

} // namespace

std::atomic<std::size_t> probeAllocationLimit{0};

bool loadImageItkFactory(const char* file, ImageWithInfo* slot) {
  try {
    itk::ImageIOBase::Pointer io;
    try {
      io = probeReaders(file);
    } catch (const std::bad_alloc&) {
      return refuse(file, "a reader took it for a file of far more data than it holds");
    }
    if (!io)
      return false;
    std::string refusal = readCheckedImageInformation(file, io);
    if (!refusal.empty())
      return refuse(file, refusal);
    const itk::IOComponentEnum component = io->GetComponentType();
    std::string info = std::string("File name: ") + file + "\n";
    info += "Original voxel type: " + itk::ImageIOBase::GetComponentTypeAsString(component) + "\n";

    StoredImage::Pointer result;
    if (component == itk::IOComponentEnum::UCHAR || component == itk::IOComponentEnum::CHAR) {
      result = readEightBit(file, io, component == itk::IOComponentEnum::CHAR);
    } else {
      float minimum = 0.0f, maximum = 0.0f;
      result = readRescaled(file, io, &minimum, &maximum, &refusal);
      if (!result)
        return refuse(file, refusal);
      info += "Mapped from <" + formatNumber(minimum) + ", " + formatNumber(maximum) +
              "> to <0, 255>\n";
    }

    const StoredImage::SizeType size = result->GetLargestPossibleRegion().GetSize();
    const StoredImage::SpacingType spacing = result->GetSpacing();
    info += "Dimensions: " + std::to_string(io->GetNumberOfDimensions()) + "\n";
    info += "Image size: [" + std::to_string(size[0]) + ", " + std::to_string(size[1]) + ", " +
            std::to_string(size[2]) + "]\n";
    info += "Voxel spacing: " + bracketed(spacing[0], spacing[1], spacing[2]) + "\n";

    slot->itkImage = result;
    slot->info = info;
    return true;
  } catch (const itk::ExceptionObject& error) {
    printItkError(error);
    return false;
  }
}

bool loadImage(const char* file, ImageWithInfo* slot) {
  if (!loadImageItkFactory(file, slot))
    return false;
  const StoredImage::SizeType size = slot->itkImage->GetLargestPossibleRegion().GetSize();
  const StoredImage::SpacingType spacing = slot->itkImage->GetSpacing();
  if (image_size[0] == UINT32_MAX) {
    for (unsigned axis = 0; axis < 3; ++axis) {
      image_size[axis] = static_cast<uint32_t>(size[axis]);
      voxel_spacing[axis] = spacing[axis];
    }
  } else {
    for (unsigned axis = 0; axis < 3; ++axis) {
      if (size[axis] != image_size[axis]) {
        std::fflush(stdout);
        std::fprintf(stderr, "Aborting: Size of images do not match.\n");
        return false;
      }
    }
    for (unsigned axis = 0; axis < 3; ++axis) {
      // Written so that a NaN on either side counts as a difference.
      if (!(spacing[axis] == voxel_spacing[axis])) {
        std::fflush(stdout);
        std::fprintf(stderr, "Warning: Voxel spacing does not match in %s.\n", file);
        break;
      }
    }
  }
  if (verbose) {
    std::printf("\n%s\n", slot->info.c_str());
    std::fflush(stdout);
  }
  return true;
}
