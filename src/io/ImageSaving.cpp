#include "io/ImageSaving.h"

#include "framework/ItkErrorPrint.h"
#include "framework/ToolFailure.h"
#include "io/OutputStaging.h"
#include "io/WrittenImageCheck.h"

#include "itkImageFileWriter.h"
#include "itkImageIOFactory.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

// PNG, JPEG and BMP hold one slice: ITK would silently write slice 0 of a
// volume and drop the rest. (ITK's SupportsDimension() cannot tell: several
// volume formats do not override its two-dimensional default.)
bool dropsSlices(const itk::ImageIOBase* io, const StoredImage* stored) {
  if (stored == nullptr || stored->GetLargestPossibleRegion().GetSize()[2] <= 1)
    return false;
  const std::string format = io->GetNameOfClass();
  return format == "PNGImageIO" || format == "JPEGImageIO" || format == "BMPImageIO";
}

std::string fileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A MetaImage `.mhd` or NRRD `.nhdr` header names its voxel file after the header, and the
// readers take some names for something else: a `%` as a file-number pattern (MetaImage's
// writer, seeing one anywhere in the path, writes one file per slice and crashes on `%s`),
// a `\` as a folder separator, a name beginning with `LIST` as a list of files; they drop
// leading blanks, and a line end breaks the header. Such an output, and one through a
// symbolic link (whose header is read by the link's name, its voxel file then beside the
// link), is written in the format's single-file form, the voxels inside the header, under
// a plain name that commit() replaces by the one given. Returns that plain name, or empty
// for the usual form.
std::string singleFileForm(const std::string& format, const std::string& given, bool linked) {
  const bool meta = format == "MetaImageIO" && endsWith(given, ".mhd");
  const bool nrrd = format == "NrrdImageIO" && endsWith(given, ".nhdr");
  if (!meta && !nrrd)
    return std::string();
  const std::string name = fileName(given);
  bool misread = linked || given.find_first_of("%\\") != std::string::npos ||
                 name.compare(0, 4, "LIST") == 0 || name[0] == ' ';
  for (const char c : given)
    misread = misread || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  if (!misread)
    return std::string();
  return meta ? "image.mha" : "image.nrrd";
}

// ITK's NIfTI writer takes the name apart again where its stem ends as a NIfTI name does
// (for `y.nii.nii` it writes `y.nii`, for `y.nii.hdr` the pair `y.hdr` and `y.img`). NIfTI
// files name no file, so every NIfTI output is written under a plain name of its form and
// the files get their final names when they are moved. Names of other letter cases are
// left to the writer, which refuses them.
std::string niftiForm(const std::string& format, const std::string& given) {
  if (format != "NiftiImageIO")
    return std::string();
  const std::string name = fileName(given);
  for (const char* extension : {".nii.gz", ".hdr.gz", ".img.gz", ".nii", ".hdr", ".img"})
    if (name.size() > std::strlen(extension) && endsWith(name, extension))
      return std::string("image") + extension;
  return std::string();
}

// JPEG's and BMP's writers refuse an image of three dimensions, even of one slice.
bool holdsPlanesOnly(const itk::ImageIOBase* io) {
  const std::string format = io->GetNameOfClass();
  return format == "JPEGImageIO" || format == "BMPImageIO";
}

// Writes the one slice of `image` through `io` as a plane, as ITK's file writer would set
// the IO up for a 2-D image.
void writePlane(const std::string& file, itk::ImageIOBase* io, const StoredImage* image) {
  const StoredImage::SizeType size = image->GetLargestPossibleRegion().GetSize();
  io->SetNumberOfDimensions(2);
  itk::ImageIORegion region(2);
  for (unsigned axis = 0; axis < 2; ++axis) {
    io->SetDimensions(axis, size[axis]);
    io->SetSpacing(axis, image->GetSpacing()[axis]);
    io->SetOrigin(axis, image->GetOrigin()[axis]);
    io->SetDirection(
        axis, std::vector<double>{image->GetDirection()[0][axis], image->GetDirection()[1][axis]});
    region.SetIndex(axis, 0);
    region.SetSize(axis, size[axis]);
  }
  io->SetPixelType(itk::IOPixelEnum::SCALAR);
  io->SetComponentType(itk::IOComponentEnum::UCHAR);
  io->SetNumberOfComponents(1);
  io->SetFileName(file);
  io->SetIORegion(region);
  io->Write(image->GetBufferPointer());
}

// Writes the image through `io`. The writer and the IO are gone on return: HDF5 writes
// what it holds only when its file is closed, and before that would even read its own
// cached data back.
void writeStaged(const std::string& file, itk::ImageIOBase::Pointer io, StoredImage* image) {
  if (holdsPlanesOnly(io)) {
    writePlane(file, io, image);
    return;
  }
  auto writer = itk::ImageFileWriter<StoredImage>::New();
  writer->SetFileName(file);
  writer->SetImageIO(io);
  writer->SetInput(image);
  writer->Update();
}

// A Stimulate header whose line cannot hold its data file's name leaves it out, and readers
// then take the `.sdt` of the header's own name; ITK's reader first tries the header's whole
// name with `.sdt` added, and a file of that name beside the output would be read instead.
std::string stimulateRefusal(const std::string& given, const std::string& destination) {
  const std::string dataFile = stimulateDataFile(fileName(destination));
  struct stat status;
  if (stimulateHeaderCanName(dataFile) || ::lstat((given + ".sdt").c_str(), &status) != 0)
    return std::string();
  return "The header of " + given + " cannot name its data file " + dataFile +
         ", and readers would take " + given + ".sdt beside it instead; the image is not written.";
}

bool refuse(const std::string& reason) {
  std::printf("%s\n", reason.c_str());
  std::fflush(stdout);
  return false;
}

} // namespace

bool saveImageItkFactory(const char* file, ImageWithInfo* result) {
  const StoredImage* image = result->itkImage.GetPointer();
  const OutputDestination destination = resolveOutputName(file);
  if (!destination.error.empty())
    return refuse(destination.error);
  if (destination.exists && !destination.regular)
    return refuse(std::string(file) + " is not a regular file; the image is not written.");
  itk::ImageIOBase::Pointer io;
  try {
    // The format is chosen by the output's own name; without one, ITK's writer tells so
    // before it writes anything.
    io = itk::ImageIOFactory::CreateImageIO(file, itk::IOFileModeEnum::WriteMode);
    if (!io) {
      auto writer = itk::ImageFileWriter<StoredImage>::New();
      writer->SetFileName(file);
      writer->SetInput(result->itkImage);
      writer->Update();
      return false;
    }
  } catch (const itk::ExceptionObject& error) {
    printItkError(error);
    return false;
  }
  if (dropsSlices(io, image))
    return refuse(std::string("The image format of ") + file +
                  " holds a single slice; the image has " +
                  std::to_string(image->GetLargestPossibleRegion().GetSize()[2]) +
                  " slices and is not written.");

  const std::string format = io->GetNameOfClass();
  // Through a symbolic link the result replaces the link's target, whatever its name: the
  // format is the one the name given chooses, and the result is read by that name.
  const bool linked = destination.path != file;
  std::string stagedName = singleFileForm(format, file, linked);
  if (stagedName.empty())
    stagedName = niftiForm(format, file);
  if (stagedName.empty() && linked)
    stagedName = fileName(file);
  if (format == "StimulateImageIO") {
    const std::string refusal = stimulateRefusal(file, destination.path);
    if (!refusal.empty())
      return refuse(refusal);
  }
  // HDF5 and GDCM abort the process when a write fails: the run still ends as a failed tool.
  OutputStaging staging(destination,
                        std::string("Aborting: Cannot save image to ") + file + "\n" +
                            kToolFailedLine + "\n",
                        stagedName);
  if (!staging.ready())
    return refuse(staging.error());
  // ITK's errors and the libraries' own lines name the files they were given: the staged ones.
  const StagedMessages messages(staging, file);
  try {
    writeStaged(staging.stagedFile(), std::move(io), result->itkImage);
    // A reader finds the other file of a pair beside the name it is given, the link's.
    if (linked && staging.writtenFiles().size() > 1)
      return refuse(std::string(file) +
                    " is a symbolic link, and its format writes more than one file: the image "
                    "is not written through a link.");
    if (!holdsImage(staging.stagedFile(), format, image))
      return refuse(std::string("The file ") + file +
                    " does not hold the image that was written to it.");
    if (format == "StimulateImageIO" &&
        !nameStimulateDataFile(staging.stagedFile(), stimulateDataFile(fileName(destination.path))))
      return refuse(std::string("Cannot complete the header of ") + file);
    if (!staging.commit())
      return refuse(staging.error());
    return true;
  } catch (const itk::ExceptionObject& error) {
    printItkError(error);
    return false;
  }
}
