// Stimulate headers (.spr): "key: value" lines, read as ITK's reader reads them
// (io/StimulateLines.h). Without stimFileName the voxels lie in the .sdt file of the
// same name; with it, ITK's reader opens the name given, in the header's folder when
// the name has no folder part of its own ('/' or '\\' in it) and as it is (from the
// working folder) otherwise.

#include "io/FormatHeaderChecks.h"
#include "io/HeaderFileAccess.h"
#include "io/StimulateLines.h"

namespace headercheck {

std::string checkStimulateHeader(const std::string& file) {
  for (const std::string& name : stimulateDataFileNames(readBytes(file, 0, 1 << 20))) {
    if (name.empty())
      continue; // the reader opens nothing by an empty name
    // A leading '~' is a home folder to the reader: a name outside the header's folder.
    if (name[0] == '~')
      return outsideReason(name);
    const bool hasFolder = name.find_first_of("/\\") != std::string::npos;
    const std::string refusal =
        dataFileReason(file, name, hasFolder ? name : folderOf(file) + name);
    if (!refusal.empty())
      return refusal;
  }
  return std::string();
}

} // namespace headercheck
