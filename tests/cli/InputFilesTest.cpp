// Which file an input name reads, and names that lead to no readable file.

#include "fixtures/Ob4Run.h"
#include "fixtures/TempDir.h"
#include "fixtures/TestImages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

class InputFilesTest : public ::testing::Test {
protected:
  // The first voxel of the input as Inversion sees it.
  int invertedFirstVoxel(const std::string& input) {
    const std::string out = dir.file("inverted.mha");
    const Ob4Result result = runOb4console({"-i", input, "-o", out, "-a", "Inversion"});
    if (result.exitCode != 0)
      return -result.exitCode;
    return 255 - readVolume(out).voxels[0];
  }
  TempDir dir;
};

} // namespace

// The NIfTI library reads X.nii when asked for X.nii.gz and both exist; the program reads
// exactly the file named.
TEST_F(InputFilesTest, TheFileNamedIsTheFileRead) {
  const struct {
    const char* name;
    uint8_t value;
  } files[] = {
      {"a.nii", 10},    {"a.nii.gz", 20}, {"b.hdr", 30},
      {"b.hdr.gz", 40}, {"C.NII", 50},    {"C.NII.GZ", 60},
  };
  for (const auto& f : files) {
    const std::string name = f.name;
    if (name[0] != 'C') {
      writeVolume<uint8_t>(dir.file(f.name), {2, 1, 1}, {f.value, 0});
      continue;
    }
    // ITK's writer takes no capital letters in the extension; the reader does.
    const std::string written = name.size() > 5 ? "written.nii.gz" : "written.nii";
    writeVolume<uint8_t>(dir.file(written), {2, 1, 1}, {f.value, 0});
    ASSERT_EQ(std::rename(dir.file(written).c_str(), dir.file(f.name).c_str()), 0);
  }
  for (const auto& f : files)
    EXPECT_EQ(invertedFirstVoxel(dir.file(f.name)), f.value) << f.name;
  // A pair's voxel file names the pair as well.
  EXPECT_EQ(invertedFirstVoxel(dir.file("b.img.gz")), 40);
  // A name that does not exist is not read under another one.
  EXPECT_EQ(invertedFirstVoxel(dir.file("d.nii")), -3);
  writeVolume<uint8_t>(dir.file("d.nii.gz"), {2, 1, 1}, {70, 0});
  EXPECT_EQ(invertedFirstVoxel(dir.file("d.nii")), -3);
  EXPECT_EQ(invertedFirstVoxel(dir.file("d.nii.gz")), 70);
}

// No reader can read a pipe or a device, and asking them would wait (until the reader's time
// bound ends the load with another reason).
TEST_F(InputFilesTest, ANameThatIsNoRegularFileIsRefusedAtOnce) {
  const std::string fifo = dir.file("pipe.nii");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& input : {fifo, std::string("/dev/zero"), dir.path()}) {
    const Ob4Result result =
        runOb4console({"-i", input, "-o", dir.file("out.nii"), "-a", "Inversion"});
    EXPECT_EQ(result.exitCode, 3) << input;
    EXPECT_EQ(result.err, "Aborting: Cannot read " + input +
                              ": it is not a regular file\nAborting: Cannot load image from " +
                              input + "\n");
    EXPECT_FALSE(fileExists(dir.file("out.nii")));
  }
}
