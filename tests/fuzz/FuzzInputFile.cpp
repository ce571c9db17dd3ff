#include "FuzzInputFile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace {

class InputFolder {
public:
  InputFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ob4fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot make a folder for the fuzz inputs");
    path = pattern;
  }
  ~InputFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

} // namespace

std::string writeFuzzInput(const char* name, const uint8_t* data, size_t size) {
  static InputFolder folder;
  // Nothing of an earlier input may stay beside this one: the NIfTI library reads
  // X.nii in place of X.nii.gz when both exist.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path))
    std::filesystem::remove_all(entry.path());
  const std::string file = folder.path + "/" + name;
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0)
    std::abort();
  return file;
}
