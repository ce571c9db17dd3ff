#include "io/ImageLoading.h"

#include "framework/RunState.h"
#include "io/ImageReading.h"
#include "io/OutputStaging.h"
#include "io/PairedFiles.h"
#include "io/ReaderChild.h"

#include "itkMultiThreaderBase.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The description the reader child hands back with the voxels: this record, then the info
// text.
struct ImageRecord {
  uint64_t size[3];
  double spacing[3];
  double origin[3];
  double direction[9];
};

// Runs in the reader child: reads the file and delivers the record, the info text and the
// voxels.
bool readIntoChannel(const std::string& file, const std::string& shownName,
                     const ReaderLimits& limits, uint64_t fileBytes, ReaderChannel& channel) {
  // The parent's thread pool, if a caller had one, did not come along into the child.
  itk::MultiThreaderBase::SetGlobalDefaultThreader(itk::MultiThreaderBase::ThreaderEnum::Platform);
  ImageRead read;
  std::string refusal;
  const auto allowReading = [&](uint64_t dataBytes, uint64_t voxels) {
    channel.allowMemory(readingBoundFor(limits, fileBytes, dataBytes, voxels));
    channel.allowTime(readingSecondsFor(limits, fileBytes, dataBytes));
  };
  if (!readImageFile(file, shownName, &read, &refusal, allowReading)) {
    channel.refuse(refusal);
    return false;
  }
  const StoredImage* image = read.image.GetPointer();
  ImageRecord record = {};
  for (unsigned axis = 0; axis < 3; ++axis) {
    record.size[axis] = image->GetLargestPossibleRegion().GetSize()[axis];
    record.spacing[axis] = image->GetSpacing()[axis];
    record.origin[axis] = image->GetOrigin()[axis];
    for (unsigned column = 0; column < 3; ++column)
      record.direction[3 * axis + column] = image->GetDirection()[axis][column];
  }
  std::string description(reinterpret_cast<const char*>(&record), sizeof record);
  description += read.info;
  return channel.deliver(description, image->GetBufferPointer(),
                         image->GetPixelContainer()->Size());
}

// The parent's image for what the child describes, its buffer ready for the voxels; null
// when the description does not fit the voxels that come with it.
StoredImage::Pointer imageFor(const std::string& description, size_t voxels) {
  ImageRecord record;
  if (description.size() < sizeof record)
    return nullptr;
  std::memcpy(&record, description.data(), sizeof record);
  uint64_t count = 1;
  for (uint64_t extent : record.size)
    count = extent != 0 && count <= UINT64_MAX / extent ? count * extent : 0;
  if (count == 0 || count != voxels)
    return nullptr;
  auto image = StoredImage::New();
  StoredImage::SizeType size;
  StoredImage::SpacingType spacing;
  StoredImage::PointType origin;
  StoredImage::DirectionType direction;
  for (unsigned axis = 0; axis < 3; ++axis) {
    size[axis] = record.size[axis];
    spacing[axis] = record.spacing[axis];
    origin[axis] = record.origin[axis];
    for (unsigned column = 0; column < 3; ++column)
      direction[axis][column] = record.direction[3 * axis + column];
  }
  image->SetRegions(StoredImage::RegionType(size));
  image->SetSpacing(spacing);
  image->SetOrigin(origin);
  image->SetDirection(direction);
  image->Allocate();
  return image;
}

// The NIfTI library looks for other files beside the one it is asked for (X.nii for
// X.nii.gz, X.nii for an X.hdr holding a one-file header, X.img before X.img.gz). A name it
// reads is read through a link of its own name in a private folder, where nothing lies beside
// it but the other file of an Analyze pair.
class PrivateName {
public:
  explicit PrivateName(const std::string& file) : path_(file) {
    if (!isNiftiFamilyName(file))
      return;
    char pattern[] = "/tmp/ob4console-read-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
      error_ = std::string("cannot make a private folder to read it from: ") + std::strerror(errno);
      return;
    }
    folder_ = pattern;
    removedOnSignal_.emplace(folder_);
    const size_t slash = file.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : file.substr(0, slash + 1);
    path_ = folder_ + "/" + file.substr(directory.size());
    const std::string partner = analyzePartner(file);
    if (link(file, path_) && !partner.empty())
      link(directory + partner, folder_ + "/" + partner);
  }
  ~PrivateName() {
    for (const std::string& made : made_)
      ::unlink(made.c_str());
    if (!folder_.empty())
      ::rmdir(folder_.c_str());
  }
  PrivateName(const PrivateName&) = delete;
  PrivateName& operator=(const PrivateName&) = delete;

  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

private:
  bool link(const std::string& target, const std::string& name) {
    std::string absolute = target;
    if (absolute.empty() || absolute[0] != '/') {
      char here[PATH_MAX];
      if (::getcwd(here, sizeof here) == nullptr) {
        error_ = std::string("cannot tell the current folder: ") + std::strerror(errno);
        return false;
      }
      absolute = std::string(here) + "/" + absolute;
    }
    if (::symlink(absolute.c_str(), name.c_str()) != 0) {
      error_ = std::string("cannot link it into a private folder: ") + std::strerror(errno);
      return false;
    }
    made_.push_back(name);
    return true;
  }

  std::string path_;
  std::string folder_;
  std::string error_;
  std::vector<std::string> made_;
  std::optional<FolderRemovedOnSignal> removedOnSignal_;
};

// The loader's own refusal of a file: one line, after what the reader printed.
bool refuse(const char* file, const std::string& reason) {
  std::fflush(stdout);
  std::fprintf(stderr, "Aborting: Cannot read %s: %s\n", file, reason.c_str());
  return false;
}

} // namespace

bool loadImageItkFactory(const char* file, ImageWithInfo* slot) {
  struct stat status;
  // A name that leads nowhere is one no reader takes.
  if (::stat(file, &status) != 0)
    return false;
  // A pipe or a device would make the readers wait, and none of them can read one.
  if (!S_ISREG(status.st_mode))
    return refuse(file, "it is not a regular file");
  const std::string reason = pairedFileReason(file);
  if (!reason.empty())
    return refuse(file, reason);
  // Some readers find a file's companions as its folder + "/" + name, and a bare name has
  // no folder.
  const PrivateName name(std::strchr(file, '/') != nullptr ? file : std::string("./") + file);
  if (!name.error().empty())
    return refuse(file, name.error());
  const uint64_t fileBytes = static_cast<uint64_t>(status.st_size);
  const ReaderLimits limits =
      readerLimitsFor(fileBytes, itk::MultiThreaderBase::GetGlobalDefaultNumberOfThreads());
  StoredImage::Pointer result;
  const ReaderOutcome outcome = runReaderChild(
      limits,
      [&](ReaderChannel& channel) {
        return readIntoChannel(name.path(), file, limits, fileBytes, channel);
      },
      [&](const std::string& description, size_t voxels, std::string* reason) -> void* {
        result = imageFor(description, voxels);
        if (!result)
          *reason = "its reader handed back an image that does not hold its own size";
        return result ? result->GetBufferPointer() : nullptr;
      });
  if (!outcome.done)
    return outcome.reason.empty() ? false : refuse(file, outcome.reason);
  slot->itkImage = result;
  slot->info = outcome.description.substr(sizeof(ImageRecord));
  return true;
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
