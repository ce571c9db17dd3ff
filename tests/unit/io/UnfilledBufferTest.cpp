// A reader that reports success but leaves part of its buffer as memory held it: the
// loader reads such a file a second time over another fill and refuses a result that
// depends on the fill.

#include "io/ImageReading.h"

#include "fixtures/TempDir.h"

#include "itkImageIOBase.h"
#include "itkObjectFactoryBase.h"
#include "itkVersion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

// Files named *.partial: 64 x 64 voxels of the type named by the file's first byte ('u'
// 8-bit, 's' 16-bit). The second byte tells what Read writes: 'h' half the voxels, 'w' all of
// them, each 8-byte word the value 0x9e3779b97f4a7c15 (which the loader fills buffers with).
class PartialImageIO : public itk::ImageIOBase {
public:
  using Self = PartialImageIO;
  using Pointer = itk::SmartPointer<Self>;
  itkNewMacro(Self);
  itkTypeMacro(PartialImageIO, ImageIOBase);

  bool CanReadFile(const char* name) override {
    const std::string file = name;
    return file.size() > 8 && file.compare(file.size() - 8, 8, ".partial") == 0;
  }
  void ReadImageInformation() override {
    std::ifstream in(GetFileName(), std::ios::binary);
    in.read(kind_, 2);
    SetNumberOfDimensions(2);
    SetDimensions(0, 64);
    SetDimensions(1, 64);
    SetComponentType(kind_[0] == 's' ? itk::IOComponentEnum::SHORT : itk::IOComponentEnum::UCHAR);
    SetPixelType(itk::IOPixelEnum::SCALAR);
    SetNumberOfComponents(1);
  }
  void Read(void* buffer) override {
    const size_t bytes = GetImageSizeInBytes();
    if (kind_[1] == 'h') {
      std::memset(buffer, 7, bytes / 2);
      return;
    }
    const uint64_t word = 0x9e3779b97f4a7c15ull;
    for (size_t at = 0; at + sizeof word <= bytes; at += sizeof word)
      std::memcpy(static_cast<char*>(buffer) + at, &word, sizeof word);
  }
  bool CanWriteFile(const char*) override { return false; }
  void WriteImageInformation() override {}
  void Write(const void*) override {}

private:
  char kind_[2] = {'u', 'w'};
};

class PartialImageIOFactory : public itk::ObjectFactoryBase {
public:
  using Self = PartialImageIOFactory;
  using Pointer = itk::SmartPointer<Self>;
  itkNewMacro(Self);
  itkTypeMacro(PartialImageIOFactory, ObjectFactoryBase);
  const char* GetITKSourceVersion() const override { return ITK_SOURCE_VERSION; }
  const char* GetDescription() const override { return "reads part of a buffer"; }

protected:
  PartialImageIOFactory() {
    RegisterOverride("itkImageIOBase", "PartialImageIO", "reads part of a buffer", true,
                     itk::CreateObjectFunction<PartialImageIO>::New());
  }
};

[[maybe_unused]] const bool registered = [] {
  itk::ObjectFactoryBase::RegisterFactory(
      PartialImageIOFactory::New(), itk::ObjectFactoryEnums::InsertionPosition::INSERT_AT_FRONT);
  return true;
}();

} // namespace

TEST(UnfilledBuffer, AResultThatDependsOnWhatMemoryHeldIsRefused) {
  TempDir dir;
  struct Case {
    const char* content;
    bool read;
  };
  const Case cases[] = {
      {"uh", false}, // 8-bit: the reader's buffer is the image
      {"sh", false}, // 16-bit: a buffer of its own, converted to float and freed
      {"uw", true},  // the fill word in the data is no reason to refuse
      {"sw", true},
  };
  for (const Case& c : cases) {
    const std::string file = dir.file(std::string(c.content) + ".partial");
    std::ofstream(file) << c.content;
    ImageRead read;
    std::string refusal;
    EXPECT_EQ(readImageFile(file, file, &read, &refusal), c.read) << c.content;
    EXPECT_EQ(refusal, c.read ? "" : "its reader did not fill the whole image from the file")
        << c.content;
  }
}
