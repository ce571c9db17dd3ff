// Files the program writes as BMP, damaged where ITK's readers read them
// wrong and reported success: each is refused at its stage with its reason and nothing is
// written. The same files undamaged load as ITK reads them.

#include "fixtures/Ob4Run.h"
#include "fixtures/TempDir.h"
#include "fixtures/TestImages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string withNumber(std::string bytes, size_t at, size_t size, uint64_t value) {
  for (size_t k = 0; k < size; ++k)
    bytes[at + k] = static_cast<char>((value >> (8 * k)) & 0xff);
  return bytes;
}

std::vector<uint8_t> inverted(const std::vector<uint8_t>& voxels) {
  std::vector<uint8_t> result;
  for (uint8_t v : voxels)
    result.push_back(static_cast<uint8_t>(255 - v));
  return result;
}

class DamagedImageDataTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::vector<uint8_t> plane(16 * 12);
    for (size_t k = 0; k < plane.size(); ++k)
      plane[k] = static_cast<uint8_t>(k * 7 + k / 16 * 3);
    writeVolume<uint8_t>(dir.file("plane.nii"), {16, 12, 1}, plane);
  }

  // The program's own file of that name, from the plane.
  std::string written(const std::string& name, const char* from) {
    const Ob4Result r =
        runOb4console({"-i", dir.file(from), "-o", dir.file(name), "-a", "Inversion"});
    EXPECT_EQ(r.exitCode, 0) << name << "\n" << r.out << r.err;
    return readFile(dir.file(name));
  }

  TempDir dir;
};

} // namespace

TEST_F(DamagedImageDataTest, FilesTheReadersReadWrongAreRefused) {
  const std::string bmp = written("a.bmp", "plane.nii");

  struct Case {
    std::string name;
    std::string content;
    std::string reason;
  };
  const Case cases[] = {
      // A height raised in the header: the missing rows came from the reader's memory.
      {"tall.bmp", withNumber(bmp, 22, 4, 2000),
       "its header announces 32000 bytes of voxel data, the file holds 192"},
      {"taller.bmp", withNumber(bmp, 22, 4, 20000),
       "its header announces 320000 bytes of voxel data, the file holds 192"},
  };
  for (const Case& c : cases) {
    const std::string file = dir.file(c.name);
    writeFile(file, c.content);
    for (const bool channel : {false, true}) {
      const std::vector<std::string> arguments =
          channel
              ? std::vector<std::string>{"-i", dir.file("plane.nii"), "-ing", file,
                                         "-o", dir.file("out.nii"),   "-a",   "ColorAddition"}
              : std::vector<std::string>{"-i", file, "-o", dir.file("out.nii"), "-a", "Inversion"};
      const Ob4Result r = runOb4console(arguments);
      EXPECT_EQ(r.exitCode, channel ? 4 : 3) << c.name << "\n" << r.err;
      EXPECT_EQ(r.err, "Aborting: Cannot read " + file + ": " + c.reason +
                           "\nAborting: Cannot load image from " + file + "\n")
          << c.name;
      EXPECT_FALSE(fileExists(dir.file("out.nii"))) << c.name;
    }
  }
}

TEST_F(DamagedImageDataTest, FilesTheProgramWritesLoadAsItkReadsThem) {
  for (const auto& [name, from] : {
           std::pair<const char*, const char*>{"a.bmp", "plane.nii"},
       }) {
    written(name, from);
    const Ob4Result r =
        runOb4console({"-i", dir.file(name), "-o", dir.file("out.nii"), "-a", "Inversion"});
    ASSERT_EQ(r.exitCode, 0) << name << "\n" << r.out << r.err;
    const ReadVolume read = readVolume(dir.file(name)), result = readVolume(dir.file("out.nii"));
    EXPECT_EQ(result.size, read.size) << name;
    EXPECT_EQ(result.voxels, inverted(read.voxels)) << name;
  }
}
