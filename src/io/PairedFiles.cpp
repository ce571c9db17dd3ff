#include "io/PairedFiles.h"

#include "io/HeaderFileAccess.h"

#include <cctype>

#include <sys/stat.h>

namespace {

using headercheck::endsWithNoCase;

bool present(const std::string& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0;
}

} // namespace

bool isNiftiFamilyName(const std::string& file) {
  for (const char* ending : {".nii", ".nii.gz", ".hdr", ".hdr.gz", ".img", ".img.gz"})
    if (endsWithNoCase(file, ending))
      return true;
  return false;
}

std::string analyzePartner(const std::string& file) {
  const bool packed = endsWithNoCase(file, ".gz");
  const std::string unpacked = packed ? file.substr(0, file.size() - 3) : file;
  const bool header = endsWithNoCase(unpacked, ".hdr");
  if (!header && !endsWithNoCase(unpacked, ".img"))
    return std::string();
  // The library spells every extension it looks for in capitals when the name's is.
  const bool upper = std::isupper(static_cast<unsigned char>(unpacked[unpacked.size() - 3]));
  const size_t slash = unpacked.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::string plain = unpacked.substr(start, unpacked.size() - 4 - start) +
                            (header ? (upper ? ".IMG" : ".img") : (upper ? ".HDR" : ".hdr"));
  const std::string zipped = plain + (upper ? ".GZ" : ".gz");
  const std::string folder = headercheck::folderOf(file);
  const std::string& alike = packed ? zipped : plain;
  const std::string& other = packed ? plain : zipped;
  if (present(folder + alike))
    return alike;
  return present(folder + other) ? other : std::string();
}
