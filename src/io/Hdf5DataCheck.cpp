// HDF5 files (ITK's own HDF5 images and MINC-2 volumes, which are HDF5): the
// library reads a data set's values from other files where the file says so
// (external storage, external links, virtual data sets), by names the file
// gives. Each such name must keep to the rule of data files.

#include "io/FormatHeaderChecks.h"
#include "io/HeaderFileAccess.h"

#include <hdf5.h>

#include <vector>

namespace headercheck {

namespace {

struct Visit {
  std::string header;
  std::string refusal;
};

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

} // namespace

std::string checkHdf5File(const std::string& file) {
  // The library's own error texts are not printed; ITK's settings come back after.
  H5E_auto2_t printer = nullptr;
  void* printerData = nullptr;
  H5Eget_auto2(H5E_DEFAULT, &printer, &printerData);
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  Visit visit{file, std::string()};
  // A MINC-1 (netCDF) file is no HDF5 file: it is left to the reader.
  if (H5Fis_hdf5(file.c_str()) > 0) {
    const hid_t handle = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    if (handle >= 0) {
      H5Lvisit(handle, H5_INDEX_NAME, H5_ITER_NATIVE, visitLink, &visit);
      H5Fclose(handle);
    }
  }
  H5Eset_auto2(H5E_DEFAULT, printer, printerData);
  return visit.refusal;
}

} // namespace headercheck
