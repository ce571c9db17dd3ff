#include "io/PairedFiles.h"

#include "io/HeaderFileAccess.h"
#include "io/StimulateLines.h"

#include <algorithm>
#include <cctype>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using headercheck::endsWithNoCase;

bool present(const std::string& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0;
}

// Whether a Stimulate header names its data file, as ITK's reader reads it.
bool namesItsDataFile(const std::string& header) {
  return !stimulateDataFileNames(headercheck::readBytes(header, 0, 1 << 20)).empty();
}

} // namespace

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

std::string pairedFileReason(const std::string& file) {
  const std::string partner = analyzePartner(file);
  if (!partner.empty()) {
    const bool voxelsNamed = endsWithNoCase(partner, ".hdr") || endsWithNoCase(partner, ".hdr.gz");
    return headercheck::partnerFileReason(file, partner, voxelsNamed);
  }
  // ITK's Stimulate reader takes only this spelling; without a data file named in the
  // header it reads the first of X.spr.sdt and X.sdt that it can open.
  const std::string stimulate = ".spr";
  if (file.size() <= stimulate.size() ||
      file.compare(file.size() - stimulate.size(), stimulate.size(), stimulate) != 0 ||
      namesItsDataFile(file))
    return std::string();
  for (const std::string& data : {file + ".sdt", file.substr(0, file.size() - 3) + "sdt"})
    if (::access(data.c_str(), R_OK) == 0)
      return headercheck::partnerFileReason(file, data.substr(data.rfind('/') + 1), false);
  return std::string();
}
