// HDF5 files (ITK's own HDF5 images and MINC-2 volumes, which are HDF5): the
// library reads a data set's values from other files where the file says so
// (external storage, external links, virtual data sets), by names the file
// gives. Each such name must keep to the rule of data files.
//
// The image's data set must hold the values the header announces and be stored in
// the file: the reader takes memory for all of it before the library
// finds that a tiny file holds none of it (or hands on its fill value for the parts
// never written).

#include "io/FormatHeaderChecks.h"
#include "io/HeaderFileAccess.h"

#include <hdf5.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace headercheck {

namespace {

struct Visit {
  std::string header;
  uint64_t fileBytes;
  std::string refusal;
  uint64_t links = 0;
};

// An image file has a few dozen links. A damaged one can make its groups hold each
// other without end, which the library then walks with ever longer paths.
constexpr uint64_t kMostLinks = 10000;
constexpr size_t kLongestPath = 4096;

// Where MINC-2 keeps the image (at its full resolution).
constexpr char kMincImage[] = "/minc-2.0/image/0/image";

// From this size on a data set is image data, not the description beside it.
constexpr uint64_t kLargeDataSet = 64 * 1024;
// Deflate packs at most about 1032 bytes into one; a little more for the chunks' own
// bookkeeping.
constexpr uint64_t kDeflateRatio = 1100;

// True when every filter of the data set is one whose packing deflate bounds.
bool onlyDeflateFilters(hid_t plist) {
  const int filters = H5Pget_nfilters(plist);
  for (int k = 0; k < filters; ++k) {
    unsigned flags = 0;
    size_t values = 0;
    const H5Z_filter_t filter = H5Pget_filter2(plist, static_cast<unsigned>(k), &flags, &values,
                                               nullptr, 0, nullptr, nullptr);
    if (filter != H5Z_FILTER_DEFLATE && filter != H5Z_FILTER_SHUFFLE &&
        filter != H5Z_FILTER_FLETCHER32)
      return false;
  }
  return true;
}

// How the data set's values lie: the file holds all of them, they are packed no
// tighter than deflate can pack, or the reason they are not in the file.
std::string layoutReason(hid_t dataset, hid_t plist, const std::string& name, uint64_t bytes,
                         uint64_t fileBytes) {
  const uint64_t stored = H5Dget_storage_size(dataset);
  const std::string notStored = "its HDF5 data set " + name + " stores " + std::to_string(stored) +
                                " of its " + std::to_string(bytes) + " bytes";
  switch (H5Pget_layout(plist)) {
  case H5D_CONTIGUOUS: {
    if (H5Pget_external_count(plist) > 0)
      return std::string(); // in other files, whose names are checked with the file
    const haddr_t offset = H5Dget_offset(dataset);
    if (offset == HADDR_UNDEF)
      return notStored;
    const uint64_t present = offset < fileBytes ? fileBytes - offset : 0;
    return present < bytes ? shortDataReason(bytes, present) : std::string();
  }
  case H5D_CHUNKED:
    if (H5Pget_nfilters(plist) == 0)
      return stored < bytes ? notStored : std::string();
    if (onlyDeflateFilters(plist) && stored < bytes / kDeflateRatio)
      return implausibleCompressionReason(bytes, stored);
    return std::string();
  default: // compact data lies in the file's own header; virtual data is checked with the file
    return std::string();
  }
}

// A large data set whose values the file does not hold.
std::string storageReason(hid_t dataset, const std::string& name, uint64_t fileBytes) {
  const hid_t space = H5Dget_space(dataset);
  const hid_t type = H5Dget_type(dataset);
  const hssize_t points = space < 0 ? -1 : H5Sget_simple_extent_npoints(space);
  const size_t size = type < 0 ? 0 : H5Tget_size(type);
  if (space >= 0)
    H5Sclose(space);
  if (type >= 0)
    H5Tclose(type);
  uint64_t bytes = points < 0 ? 0 : static_cast<uint64_t>(points);
  const hid_t plist = H5Dget_create_plist(dataset);
  if (plist < 0)
    return std::string();
  const std::string reason = !multiplyInto(bytes, size) || bytes < kLargeDataSet
                                 ? std::string()
                                 : layoutReason(dataset, plist, name, bytes, fileBytes);
  H5Pclose(plist);
  return reason;
}

// The names of the files a data set's values come from, with the path the library
// opens for each: external storage from the working folder (no prefix is set),
// virtual sources first beside the file.
std::string checkDataset(hid_t dataset, const std::string& header) {
  const hid_t plist = H5Dget_create_plist(dataset);
  if (plist < 0)
    return std::string();
  std::string refusal;
  const int external = H5Pget_external_count(plist);
  for (int k = 0; k < external && refusal.empty(); ++k) {
    char name[4096] = {};
    off_t offset = 0;
    hsize_t size = 0;
    if (H5Pget_external(plist, static_cast<unsigned>(k), sizeof name, name, &offset, &size) >= 0)
      refusal = dataFileReason(header, name, name);
  }
  size_t sources = 0;
  if (refusal.empty() && H5Pget_layout(plist) == H5D_VIRTUAL &&
      H5Pget_virtual_count(plist, &sources) >= 0) {
    for (size_t k = 0; k < sources && refusal.empty(); ++k) {
      const ssize_t length = H5Pget_virtual_filename(plist, k, nullptr, 0);
      if (length <= 0)
        continue;
      std::string name(static_cast<size_t>(length) + 1, '\0');
      H5Pget_virtual_filename(plist, k, name.data(), name.size());
      name.resize(static_cast<size_t>(length));
      if (name != ".") // "." is the file itself
        refusal = dataFileReason(header, name, folderOf(header) + name);
    }
  }
  H5Pclose(plist);
  return refusal;
}

herr_t visitLink(hid_t group, const char* path, const H5L_info_t* info, void* data) {
  Visit& visit = *static_cast<Visit*>(data);
  if (++visit.links > kMostLinks || std::strlen(path) > kLongestPath) {
    visit.refusal = "its HDF5 groups hold more than " + std::to_string(kMostLinks) +
                    " links or nest without end";
    return 1;
  }
  if (info->type == H5L_TYPE_EXTERNAL) {
    std::vector<char> value(info->u.val_size + 1, '\0');
    const char* file = nullptr;
    const char* object = nullptr;
    unsigned flags = 0;
    if (H5Lget_val(group, path, value.data(), value.size(), H5P_DEFAULT) >= 0 &&
        H5Lunpack_elink_val(value.data(), info->u.val_size, &flags, &file, &object) >= 0 &&
        file != nullptr)
      visit.refusal = dataFileReason(visit.header, file, folderOf(visit.header) + file);
  } else if (info->type == H5L_TYPE_HARD) {
    H5O_info_t object;
    if (H5Oget_info_by_name(group, path, &object, H5P_DEFAULT) >= 0 &&
        object.type == H5O_TYPE_DATASET) {
      const hid_t dataset = H5Dopen2(group, path, H5P_DEFAULT);
      if (dataset >= 0) {
        visit.refusal = checkDataset(dataset, visit.header);
        H5Dclose(dataset);
      }
    }
  }
  return visit.refusal.empty() ? 0 : 1;
}

// Runs `work` with the library's own error texts held back; ITK's settings come back
// after.
template <typename Work> void withQuietLibrary(const Work& work) {
  H5E_auto2_t printer = nullptr;
  void* printerData = nullptr;
  H5Eget_auto2(H5E_DEFAULT, &printer, &printerData);
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  work();
  H5Eset_auto2(H5E_DEFAULT, printer, printerData);
}

// Visits every link of the file; a file that is no HDF5 file (MINC-1 is netCDF) is
// left to the reader.
Visit visitFile(const std::string& file) {
  const auto fileBytes = regularFileSize(file);
  Visit visit{file, fileBytes ? *fileBytes : 0, std::string()};
  if (!fileBytes)
    return visit;
  withQuietLibrary([&] {
    if (H5Fis_hdf5(file.c_str()) <= 0)
      return;
    const hid_t handle = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    if (handle >= 0) {
      H5Lvisit(handle, H5_INDEX_NAME, H5_ITER_NATIVE, visitLink, &visit);
      H5Fclose(handle);
    }
  });
  return visit;
}

// The voxels of ITK's own HDF5 image: /ITKImage/<its name>/VoxelData, of the first image
// the file holds; "" where there is none.
std::string itkImageDataSet(hid_t handle) {
  if (H5Lexists(handle, "/ITKImage", H5P_DEFAULT) <= 0)
    return std::string();
  std::string first;
  H5Literate_by_name(
      handle, "/ITKImage", H5_INDEX_NAME, H5_ITER_INC, nullptr,
      [](hid_t, const char* name, const H5L_info_t*, void* data) -> herr_t {
        *static_cast<std::string*>(data) = name;
        return 1;
      },
      &first, H5P_DEFAULT);
  return first.empty() ? std::string() : "/ITKImage/" + first + "/VoxelData";
}

} // namespace

std::string checkHdf5File(const std::string& file) {
  return visitFile(file).refusal;
}

std::string checkHdf5Values(const std::string& file, bool minc, uint64_t announcedValues) {
  // The reader sizes the image from what the file's header says (MINC: its dimensions'
  // lengths), takes the memory, then reads the image's data set.
  const auto fileBytes = regularFileSize(file);
  std::string refusal;
  withQuietLibrary([&] {
    if (!fileBytes || H5Fis_hdf5(file.c_str()) <= 0)
      return;
    const hid_t handle = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    if (handle < 0)
      return;
    const std::string image = minc ? std::string(kMincImage) : itkImageDataSet(handle);
    const hid_t dataset = image.empty() ? -1 : H5Dopen2(handle, image.c_str(), H5P_DEFAULT);
    const hid_t space = dataset < 0 ? -1 : H5Dget_space(dataset);
    const hssize_t points = space < 0 ? -1 : H5Sget_simple_extent_npoints(space);
    if (points < 0)
      refusal = "its image data set " + (image.empty() ? std::string("VoxelData") : image) +
                " cannot be read";
    else if (static_cast<uint64_t>(points) < announcedValues)
      refusal = "its header announces " + std::to_string(announcedValues) +
                " voxel values, its image data set " + image + " holds " + std::to_string(points);
    else
      refusal = storageReason(dataset, image, *fileBytes);
    if (space >= 0)
      H5Sclose(space);
    if (dataset >= 0)
      H5Dclose(dataset);
    H5Fclose(handle);
  });
  return refusal;
}

} // namespace headercheck
