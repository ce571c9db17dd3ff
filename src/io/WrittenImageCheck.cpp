#include "io/WrittenImageCheck.h"

#include "io/StimulateLines.h"

#include "itkImageFileReader.h"
#include "itkImageIOFactory.h"

#include "nifti1_io.h"
#include "znzlib.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// Whether `read` yields exactly the `count` bytes at `bytes` and then nothing more.
// `read(buffer, size)` gives the number of bytes it put into buffer, 0 at the end.
template <typename Read> bool yieldsExactly(Read read, const unsigned char* bytes, size_t count) {
  std::vector<unsigned char> buffer(size_t(1) << 20);
  size_t compared = 0;
  for (;;) {
    const size_t got = read(buffer.data(), buffer.size());
    if (got == 0)
      return compared == count;
    if (got > count - compared || std::memcmp(buffer.data(), bytes + compared, got) != 0)
      return false;
    compared += got;
  }
}

// Voxels are compared where the NIfTI header says they lie (NIfTI's own reader would
// first copy them through a buffer of its own).
bool niftiHolds(const std::string& file, const StoredImage* written) {
  nifti_image* header = nifti_image_read(file.c_str(), 0);
  if (header == nullptr)
    return false;
  const size_t count = written->GetPixelContainer()->Size();
  const bool layout = header->datatype == DT_UINT8 && header->nbyper == 1 &&
                      header->nvox == count && header->iname != nullptr &&
                      header->iname_offset >= 0;
  const std::string dataFile = layout ? header->iname : "";
  const long offset = header->iname_offset;
  nifti_image_free(header);
  if (!layout)
    return false;
  znzFile data = znzopen(dataFile.c_str(), "rb", nifti_is_gzfile(dataFile.c_str()));
  if (znz_isnull(data))
    return false;
  const bool holds =
      znzseek(data, offset, SEEK_SET) >= 0 && // gzseek gives the new offset
      yieldsExactly([&](void* buffer, size_t size) { return znzread(buffer, 1, size, data); },
                    written->GetBufferPointer(), count);
  znzclose(data);
  return holds;
}

// Through ITK's file reader, which converts what it reads as loading does.
bool readsBackConverted(const std::string& file, const StoredImage* written) {
  auto reader = itk::ImageFileReader<StoredImage>::New();
  reader->SetFileName(file);
  reader->Update();
  const StoredImage* back = reader->GetOutput();
  if (back->GetLargestPossibleRegion().GetSize() != written->GetLargestPossibleRegion().GetSize())
    return false;
  const size_t count = written->GetPixelContainer()->Size();
  return std::memcmp(back->GetBufferPointer(), written->GetBufferPointer(), count) == 0;
}

// ITK's Stimulate reader cannot read the 8-bit voxels its writer writes; the data file
// holds them as they are.
bool stimulateHolds(const std::string& header, const StoredImage* written) {
  std::ifstream headerFile(header, std::ios::binary | std::ios::ate);
  if (!headerFile || headerFile.tellg() <= 0)
    return false;
  std::FILE* data = std::fopen(stimulateDataFile(header).c_str(), "rb");
  if (data == nullptr)
    return false;
  const bool holds =
      yieldsExactly([&](void* buffer, size_t size) { return std::fread(buffer, 1, size, data); },
                    written->GetBufferPointer(), written->GetPixelContainer()->Size());
  std::fclose(data);
  return holds;
}

// The reader's buffer starts as the complement of the voxels expected, so that a reader
// that stops short without an error (GIPL's does) cannot pass on what happened to be in
// memory. A file whose voxels are not plain 8-bit values is read through ITK's file
// reader, which converts them.
bool readsBack(const std::string& file, const StoredImage* written) {
  itk::ImageIOBase::Pointer io =
      itk::ImageIOFactory::CreateImageIO(file.c_str(), itk::IOFileModeEnum::ReadMode);
  if (!io)
    return false;
  io->SetFileName(file);
  io->ReadImageInformation();
  const StoredImage::SizeType size = written->GetLargestPossibleRegion().GetSize();
  const unsigned dimensions = io->GetNumberOfDimensions();
  if (dimensions > 3)
    return false;
  itk::ImageIORegion region(dimensions);
  for (unsigned axis = 0; axis < 3; ++axis) {
    const itk::SizeValueType extent = axis < dimensions ? io->GetDimensions(axis) : 1;
    if (extent != size[axis])
      return false;
    if (axis < dimensions) {
      region.SetIndex(axis, 0);
      region.SetSize(axis, extent);
    }
  }
  if (std::string(io->GetNameOfClass()) == "JPEGImageIO")
    return true;
  const unsigned char* expected = written->GetBufferPointer();
  const size_t count = written->GetPixelContainer()->Size();
  if (io->GetComponentType() != itk::IOComponentEnum::UCHAR || io->GetNumberOfComponents() != 1)
    return readsBackConverted(file, written);
  std::vector<unsigned char> back(count);
  for (size_t i = 0; i < count; ++i)
    back[i] = static_cast<unsigned char>(~expected[i]);
  io->SetIORegion(region);
  io->Read(back.data());
  return std::memcmp(back.data(), expected, count) == 0;
}

} // namespace

bool holdsImage(const std::string& stagedFile, const std::string& format,
                const StoredImage* written) {
  if (format == "NiftiImageIO")
    return niftiHolds(stagedFile, written);
  if (format == "StimulateImageIO")
    return stimulateHolds(stagedFile, written);
  return readsBack(stagedFile, written);
}

std::string stimulateDataFile(const std::string& header) {
  // As ITK's writer names it: it takes `.spr` in any letter case.
  const std::string extension = ".spr";
  bool named = header.size() >= extension.size();
  for (size_t i = 0; named && i < extension.size(); ++i)
    named =
        std::tolower(static_cast<unsigned char>(header[header.size() - extension.size() + i])) ==
        extension[i];
  return (named ? header.substr(0, header.size() - extension.size()) : header) + ".sdt";
}

bool stimulateHeaderCanName(const std::string& dataFile) {
  // Besides reading the line back as the name, ITK's reader takes a backslash for a folder
  // separator and a leading `~` for a home folder; a control character would end or
  // change the line.
  if (dataFile.empty() || dataFile[0] == '~' || dataFile.find('\\') != std::string::npos)
    return false;
  for (const char c : dataFile)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return false;
  return stimulateDataFileName("stimFileName: " + dataFile) == dataFile;
}

bool nameStimulateDataFile(const std::string& stagedHeader, const std::string& dataFile) {
  std::ifstream in(stagedHeader, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  if (!in)
    return false;
  const std::string text = content.str();
  // The line as ITK's writer writes it; the name it holds may itself hold a line end.
  const std::string key = "stimFileName: ";
  const std::string written = key + stimulateDataFile(stagedHeader) + "\n";
  size_t line = text.compare(0, written.size(), written) == 0 ? 0 : text.find("\n" + written);
  if (line == std::string::npos)
    return false;
  if (line != 0)
    ++line;
  // Without the line, readers take the data file beside the header under the header's own
  // name, which is this one.
  const bool writable = stimulateHeaderCanName(dataFile);
  const std::string renamed = text.substr(0, line) +
                              (writable ? key + dataFile + "\n" : std::string()) +
                              text.substr(line + written.size());
  std::ofstream out(stagedHeader, std::ios::binary | std::ios::trunc);
  out << renamed;
  out.close();
  return static_cast<bool>(out);
}
