// The skeleton and tree-extraction tools run by the built program: the files they
// write, their verbose lines and their failures.

#include "fixtures/Ob4Run.h"
#include "fixtures/TempDir.h"
#include "fixtures/TestImages.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

namespace {

using Voxel = std::array<unsigned, 3>;

std::vector<uint8_t> volume(Size3 size, const std::set<Voxel>& set, uint8_t value = 255) {
  std::vector<uint8_t> voxels(size_t(size[0]) * size[1] * size[2], 0);
  for (const Voxel& v : set)
    voxels[(size_t(v[2]) * size[1] + v[1]) * size[0] + v[0]] = value;
  return voxels;
}

std::set<Voxel> box(Voxel from, Voxel to) {
  std::set<Voxel> voxels;
  for (unsigned z = from[2]; z <= to[2]; ++z)
    for (unsigned y = from[1]; y <= to[1]; ++y)
      for (unsigned x = from[0]; x <= to[0]; ++x)
        voxels.insert({x, y, z});
  return voxels;
}

const std::string kFailed = "Executing: Error - the method returned false\n";

class SkeletonToolsTest : public ::testing::Test {
protected:
  std::string file(const std::string& name) const { return dir.file(name); }
  TempDir dir;
};

} // namespace

TEST_F(SkeletonToolsTest, SkeletonFromBinaryWritesTheSkeletonAs255) {
  // A solid 3x3x3 cube thins to its central column along z.
  writeVolume<uint8_t>(file("cube.nii"), {5, 5, 5}, volume({5, 5, 5}, box({1, 1, 1}, {3, 3, 3})),
                       {0.5, 1.0, 2.0});
  Ob4Result result = runOb4console(
      {"-v", "-i", file("cube.nii"), "-o", file("skel.nii"), "-a", "SkeletonFromBinary"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const std::string tail = "Executing: SkeletonFromBinary\n"
                           "Image mapped from <0.000000, 1.000000> to <0, 255>\n"
                           "Completed SkeletonFromBinary: image saved to " +
                           file("skel.nii") + "\n";
  EXPECT_NE(result.out.find(tail), std::string::npos) << result.out;

  ReadVolume skeleton = readVolume(file("skel.nii"));
  EXPECT_EQ(skeleton.size, (Size3{5, 5, 5}));
  EXPECT_EQ(skeleton.spacing, (Spacing3{0.5, 1.0, 2.0}));
  EXPECT_EQ(skeleton.voxels, volume({5, 5, 5}, box({2, 2, 1}, {2, 2, 3})));

  // The input file is left as it was.
  EXPECT_EQ(readVolume(file("cube.nii")).voxels, volume({5, 5, 5}, box({1, 1, 1}, {3, 3, 3})));
}

TEST_F(SkeletonToolsTest, SkeletonFromBinaryOfAConstantResultWritesAllZero) {
  struct Case {
    const char* name;
    Size3 size;
    std::vector<uint8_t> voxels;
  };
  const Case cases[] = {
      {"all zero", {4, 3, 2}, std::vector<uint8_t>(24, 0)},
      // The single voxel stays, and a skeleton that fills the image rescales to 0.
      {"one set voxel", {1, 1, 1}, {255}},
  };
  for (const Case& c : cases) {
    writeVolume<uint8_t>(file("in.nii"), c.size, c.voxels);
    Ob4Result result =
        runOb4console({"-i", file("in.nii"), "-o", file("skel.nii"), "-a", "SkeletonFromBinary"});
    EXPECT_EQ(result.exitCode, 0) << c.name;
    EXPECT_EQ(result.err, "") << c.name;
    ReadVolume skeleton = readVolume(file("skel.nii"));
    EXPECT_EQ(skeleton.size, c.size) << c.name;
    EXPECT_EQ(skeleton.voxels, std::vector<uint8_t>(c.voxels.size(), 0)) << c.name;
  }
}

TEST_F(SkeletonToolsTest, ToolsWithoutAMainImageFail) {
  for (const char* tool : {"SkeletonFromBinary"}) {
    Ob4Result result = runOb4console({"-o", file("out"), "-a", tool});
    EXPECT_EQ(result.exitCode, 9) << tool;
    EXPECT_EQ(result.err, kFailed) << tool;
    EXPECT_FALSE(fileExists(file("out"))) << tool;
  }
}
