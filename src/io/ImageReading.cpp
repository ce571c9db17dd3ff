#include "io/ImageReading.h"

#include "framework/ItkErrorPrint.h"
#include "framework/Tq2Itk.h"
#include "io/ChildAllocator.h"
#include "io/HeaderFileAccess.h"
#include "io/ImageHeaderChecks.h"
#include "util/NumberFormat.h"

#include "itkImageFileReader.h"
#include "itkImageIOBase.h"
#include "itkObjectFactoryBase.h"
#include "itkOutputWindow.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

using FloatImage = itk::Image<float, 3u>;

// Two words that no reader writes for want of data: a buffer still holding one after a
// complete read is one the reader left partly unfilled, or one whose data holds the word.
constexpr uint64_t kFirstPattern = 0x9e3779b97f4a7c15ull;
constexpr uint64_t kSecondPattern = 0xc2b2ae3d27d4eb4full;

// The formats whose checks establish that the file holds all the data the header
// announces, and where the reader is known to fill its whole buffer from it.
bool dataFullyChecked(const std::string& format) {
  return format == "NiftiImageIO" || format == "MetaImageIO" || format == "NrrdImageIO" ||
         format == "PNGImageIO" || format == "BMPImageIO" || format == "JPEGImageIO";
}

template <typename Image>
typename Image::Pointer readVoxels(const std::string& file, itk::ImageIOBase* io) {
  auto reader = itk::ImageFileReader<Image>::New();
  reader->SetFileName(file);
  reader->SetImageIO(io);
  reader->Update();
  typename Image::Pointer result = reader->GetOutput();
  result->DisconnectPipeline();
  return result;
}

template <typename Image> bool sameVoxels(const Image* a, const Image* b) {
  const size_t count = a->GetPixelContainer()->Size();
  return count == b->GetPixelContainer()->Size() &&
         std::memcmp(a->GetBufferPointer(), b->GetBufferPointer(),
                     count * sizeof(typename Image::PixelType)) == 0;
}

// The reader's own output, watched where no check has established the data: when a large
// block still holds the fill pattern afterwards, the file is read again over the other
// pattern, and a result that depends on what memory held is refused.
template <typename Image>
typename Image::Pointer readWatched(const std::string& file, itk::ImageIOBase* io, bool watch,
                                    std::string* refusal) {
  if (!watch)
    return readVoxels<Image>(file, io);
  // No buffer smaller than one component a voxel holds the image.
  const size_t smallest = std::min<size_t>(io->GetImageSizeInPixels(), size_t(64) << 10);
  const auto readOver = [&](uint64_t pattern) {
    childalloc::startWatching(pattern, smallest);
    typename Image::Pointer read;
    try {
      read = readVoxels<Image>(file, io);
    } catch (...) {
      childalloc::stopWatching();
      throw;
    }
    return std::make_pair(read, childalloc::stopWatching());
  };
  const auto [first, markerLeft] = readOver(kFirstPattern);
  if (!markerLeft)
    return first;
  const typename Image::Pointer second = readOver(kSecondPattern).first;
  if (sameVoxels(first.GetPointer(), second.GetPointer()))
    return first;
  *refusal = "its reader did not fill the whole image from the file";
  return nullptr;
}

// ITK's warnings, with the file named as `shownName` (the reader may see it under a private
// name), while one lives.
class ShownNameOutput : public itk::OutputWindow {
public:
  ITK_DISALLOW_COPY_AND_MOVE(ShownNameOutput);
  using Self = ShownNameOutput;
  using Superclass = itk::OutputWindow;
  using Pointer = itk::SmartPointer<Self>;
  itkNewMacro(Self);
  itkTypeMacro(ShownNameOutput, itk::OutputWindow);

  void DisplayText(const char* text) override {
    Superclass::DisplayText(withNameShown(text, from_, to_).c_str());
  }

  class Installed {
  public:
    Installed(const std::string& file, const std::string& shownName)
        : previous_(itk::OutputWindow::GetInstance()) {
      const auto output = ShownNameOutput::New();
      output->from_ = file;
      output->to_ = shownName;
      itk::OutputWindow::SetInstance(output);
    }
    ~Installed() { itk::OutputWindow::SetInstance(previous_); }
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;

  private:
    itk::OutputWindow::Pointer previous_;
  };

protected:
  ShownNameOutput() = default;
  ~ShownNameOutput() override = default;

private:
  std::string from_, to_;
};

// The reader that ITK's factory would pick for `file` (the first, in the order of
// registration, that can read it), except that the NIfTI reader is asked only about the names
// it reads, even where a later reader would take another name itself.
itk::ImageIOBase::Pointer readerFor(const std::string& file) {
  const bool niftiName = isNiftiFamilyName(file);
  for (const auto& object : itk::ObjectFactoryBase::CreateAllInstance("itkImageIOBase")) {
    auto* io = dynamic_cast<itk::ImageIOBase*>(object.GetPointer());
    if (io == nullptr || (!niftiName && std::strcmp(io->GetNameOfClass(), "NiftiImageIO") == 0))
      continue;
    if (io->CanReadFile(file.c_str()))
      return io;
  }
  return nullptr;
}

std::string bracketed(double x, double y, double z) {
  return "[" + formatNumber(x) + ", " + formatNumber(y) + ", " + formatNumber(z) + "]";
}

} // namespace

bool isNiftiFamilyName(const std::string& file) {
  for (const char* ending : {".nii", ".nii.gz", ".hdr", ".hdr.gz", ".img", ".img.gz"})
    if (headercheck::endsWithNoCase(file, ending))
      return true;
  return false;
}

bool readImageFile(const std::string& file, const std::string& shownName, ImageRead* read,
                   std::string* refusal, const HeaderReadHook& headerRead) {
  refusal->clear();
  const ShownNameOutput::Installed output(file, shownName);
  try {
    *refusal = checkBeforeReaders(file.c_str());
    if (!refusal->empty())
      return false;
    itk::ImageIOBase::Pointer io = readerFor(file);
    if (!io)
      return false;
    *refusal = readCheckedImageInformation(file.c_str(), io);
    if (!refusal->empty())
      return false;
    if (headerRead)
      headerRead(io->GetImageSizeInBytes(), io->GetImageSizeInPixels());
    *refusal = checkImageData(file.c_str(), *io);
    if (!refusal->empty())
      return false;
    const itk::IOComponentEnum component = io->GetComponentType();
    const bool watch = !dataFullyChecked(io->GetNameOfClass());
    std::string info = "File name: " + shownName + "\n";
    info += "Original voxel type: " + itk::ImageIOBase::GetComponentTypeAsString(component) + "\n";

    StoredImage::Pointer result;
    // ITK's reader turns several components into one through float; for signed 8-bit
    // ones the result can lie below 0, which it cannot store in 8 bits unsigned, so they
    // take the float path with its rescale.
    const bool eightBit =
        component == itk::IOComponentEnum::UCHAR ||
        (component == itk::IOComponentEnum::CHAR && io->GetNumberOfComponents() == 1);
    if (eightBit) {
      // The reader's own output becomes the image: nothing else holds it.
      result = readWatched<StoredImage>(file, io, watch, refusal);
      if (!result)
        return false;
      if (component == itk::IOComponentEnum::CHAR) {
        // The reader kept each signed value's bit pattern; subtracting 128 modulo 256 maps
        // -128..127 onto 0..255 in order.
        unsigned char* voxel = result->GetBufferPointer();
        const size_t count = result->GetPixelContainer()->Size();
        for (size_t i = 0; i < count; ++i)
          voxel[i] = static_cast<unsigned char>(voxel[i] - 128);
      }
    } else {
      FloatImage::Pointer voxels = readWatched<FloatImage>(file, io, watch, refusal);
      if (!voxels)
        return false;
      *refusal = checkVoxelValues(voxels->GetBufferPointer(), voxels->GetPixelContainer()->Size());
      if (!refusal->empty())
        return false;
      Tq2Itk<float>::getTQNormalized(&result, voxels, &read->minimum, &read->maximum);
      info += "Mapped from <" + formatNumber(read->minimum) + ", " + formatNumber(read->maximum) +
              "> to <0, 255>\n";
    }

    const StoredImage::SizeType size = result->GetLargestPossibleRegion().GetSize();
    const StoredImage::SpacingType spacing = result->GetSpacing();
    info += "Dimensions: " + std::to_string(io->GetNumberOfDimensions()) + "\n";
    info += "Image size: [" + std::to_string(size[0]) + ", " + std::to_string(size[1]) + ", " +
            std::to_string(size[2]) + "]\n";
    info += "Voxel spacing: " + bracketed(spacing[0], spacing[1], spacing[2]) + "\n";
    read->image = result;
    read->info = info;
    return true;
  } catch (const itk::ExceptionObject& error) {
    printItkError(error, file, shownName);
    refusal->clear();
    return false;
  }
}
