// Files the program writes as BMP, JPEG and TIFF, damaged where ITK's readers read them
// wrong and reported success: each is refused at its stage with its reason and nothing is
// written. The same files undamaged, LSM among them, load as ITK reads them.

#include "fixtures/FileBytes.h"
#include "fixtures/Ob4Run.h"
#include "fixtures/TempDir.h"
#include "fixtures/TestImages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> inverted(const std::vector<uint8_t>& voxels) {
  std::vector<uint8_t> result;
  for (uint8_t v : voxels)
    result.push_back(static_cast<uint8_t>(255 - v));
  return result;
}

class DamagedImageDataTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::vector<uint8_t> plane(16 * 12), volume(8 * 7 * 5);
    for (size_t k = 0; k < plane.size(); ++k)
      plane[k] = static_cast<uint8_t>(k * 7 + k / 16 * 3);
    for (size_t k = 0; k < volume.size(); ++k)
      volume[k] = static_cast<uint8_t>(k * 5 + 1);
    writeVolume<uint8_t>(dir.file("plane.nii"), {16, 12, 1}, plane);
    writeVolume<uint8_t>(dir.file("volume.nii"), {8, 7, 5}, volume);
  }

  // The program's own file of that name, from the plane or the volume.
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
  const std::string jpeg = written("a.jpg", "plane.nii");
  const std::string tiff = written("a.tif", "volume.nii");
  const std::vector<size_t> pages = tiffDirectories(tiff);
  ASSERT_EQ(pages.size(), 5u);
  const std::string tiffEnd = std::to_string(tiff.size());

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
      // Scan data cut in half: libjpeg made up the rest and only warned.
      {"cut.jpg", jpeg.substr(0, jpeg.size() / 2),
       "its JPEG data does not decode cleanly: Premature end of JPEG file"},
      // A damaged fourth directory: the fourth slice came out as a copy of the third.
      {"empty-directory.tif", withNumber(tiff, pages[3], 2, 0),
       "TIFF page 3 has a directory of 0 entries at byte " + std::to_string(pages[3]) +
           ", where libtiff reads 1 to 4096"},
      // A link out of the file after the third page: three of five pages came out.
      {"link-beyond.tif", withNumber(tiff, tiffLink(tiff, pages[2]), 4, tiff.size() + 100),
       "TIFF page 2 links to a directory at byte " + std::to_string(tiff.size() + 100) +
           ", beyond the end of the file at " + tiffEnd + " bytes"},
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
  for (const auto& [name, from] : {std::pair<const char*, const char*>{"a.bmp", "plane.nii"},
                                   {"a.jpg", "plane.nii"},
                                   {"a.tif", "volume.nii"},
                                   {"a.lsm", "volume.nii"}}) {
    written(name, from);
    const Ob4Result r =
        runOb4console({"-i", dir.file(name), "-o", dir.file("out.nii"), "-a", "Inversion"});
    ASSERT_EQ(r.exitCode, 0) << name << "\n" << r.out << r.err;
    const ReadVolume read = readVolume(dir.file(name)), result = readVolume(dir.file("out.nii"));
    EXPECT_EQ(result.size, read.size) << name;
    EXPECT_EQ(result.voxels, inverted(read.voxels)) << name;
  }
}
