// The vesselness tools run by the built program: exit codes, messages and the files
// they write.

#include "fixtures/Ob4Run.h"
#include "fixtures/TempDir.h"
#include "fixtures/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

const char* const kFailed = "Executing: Error - the method returned false\n";

// A bright tube of radius 2.5 voxels along z on a dark background.
std::vector<uint8_t> tubeVoxels(Size3 size) {
  std::vector<uint8_t> voxels;
  const double cx = (size[0] - 1) / 2.0, cy = (size[1] - 1) / 2.0;
  for (unsigned z = 0; z < size[2]; ++z)
    for (unsigned y = 0; y < size[1]; ++y)
      for (unsigned x = 0; x < size[0]; ++x)
        voxels.push_back(std::hypot(x - cx, y - cy) <= 2.5 ? 200 : 20);
  return voxels;
}

class VesselnessToolTest : public ::testing::Test {
protected:
  void SetUp() override {
    writeVolume<uint8_t>(dir.file("tube.nii"), kSize, tubeVoxels(kSize), {1.0, 1.0, 2.0});
    writeVolume<uint8_t>(dir.file("flat.nii"), kSize, std::vector<uint8_t>(16 * 15 * 6, 90));
  }
  Ob4Result vesselness(const std::string& in, const std::vector<std::string>& parameters,
                       const std::string& out = "out.nii") {
    std::vector<std::string> arguments = {"-a", "Vesselness", "-o", dir.file(out)};
    if (!in.empty()) {
      arguments.push_back("-i");
      arguments.push_back(dir.file(in));
    }
    for (const std::string& p : parameters) {
      arguments.push_back("-p");
      arguments.push_back(p);
    }
    return runOb4console(arguments);
  }
  const Size3 kSize = {16, 15, 6};
  TempDir dir;
};

} // namespace

TEST_F(VesselnessToolTest, DefaultRunWritesTheTubeBrightestOnItsAxis) {
  Ob4Result r = runOb4console(
      {"-v", "-a", "Vesselness", "-i", dir.file("tube.nii"), "-o", dir.file("out.nii")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Completed Vesselness: image saved to " + dir.file("out.nii") + "\n"),
            std::string::npos)
      << r.out;
  ReadVolume v = readVolume(dir.file("out.nii"));
  EXPECT_EQ(v.size, kSize);
  EXPECT_EQ(v.spacing, (Spacing3{1.0, 1.0, 2.0}));
  // Frangi at sigma 1 answers along the rim of a wide tube; it must stay dark far away.
  EXPECT_EQ(*std::max_element(v.voxels.begin(), v.voxels.end()), 255);
  EXPECT_EQ(v.at(0, 0, 3), 0);
}

TEST_F(VesselnessToolTest, MethodTextOutsideTheWordListRunsFrangi) {
  ASSERT_EQ(vesselness("tube.nii", {}, "default.nii").exitCode, 0);
  ASSERT_EQ(vesselness("tube.nii", {"Method=frangi"}, "lower.nii").exitCode, 0);
  ASSERT_EQ(vesselness("tube.nii", {"Method=Sato"}, "sato.nii").exitCode, 0);
  const std::vector<uint8_t> frangi = readVolume(dir.file("default.nii")).voxels;
  EXPECT_EQ(readVolume(dir.file("lower.nii")).voxels, frangi);
  EXPECT_NE(readVolume(dir.file("sato.nii")).voxels, frangi);
}

TEST_F(VesselnessToolTest, ConstantResultIsWrittenAllZero) {
  for (const char* method : {"Method=Frangi", "Method=Sato", "Method=Erdt"}) {
    SCOPED_TRACE(method);
    Ob4Result r = vesselness("flat.nii", {method, "NumberOfScales=3", "StdevMax=2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ReadVolume v = readVolume(dir.file("out.nii"));
    EXPECT_EQ(v.voxels, std::vector<uint8_t>(v.voxels.size(), 0));
  }
}

TEST_F(VesselnessToolTest, SigmaNotAboveZeroIsRefusedWithoutOutput) {
  struct Case {
    std::vector<std::string> parameters;
    const char* named;
  };
  const Case cases[] = {
      {{"StdevMin=0"}, "StdevMin"},
      {{"StdevMin=-1", "NumberOfScales=3"}, "StdevMin"},
      {{"StdevMin=nan"}, "StdevMin"},
      {{"StdevMax=0", "NumberOfScales=2"}, "StdevMax"},
      {{"StdevMax=-2", "NumberOfScales=3"}, "StdevMax"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters[0]);
    Ob4Result r = vesselness("tube.nii", c.parameters);
    EXPECT_EQ(r.exitCode, 9);
    EXPECT_EQ(r.out, "");
    // One line naming the parameter, then the failed-run line.
    ASSERT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    const std::string firstLine = r.err.substr(0, r.err.find('\n'));
    EXPECT_EQ(firstLine.rfind("Aborting: ", 0), 0u) << r.err;
    EXPECT_NE(firstLine.find(c.named), std::string::npos) << r.err;
    EXPECT_EQ(r.err.substr(r.err.find('\n') + 1), kFailed);
    EXPECT_FALSE(fileExists(dir.file("out.nii")));
  }
}

TEST_F(VesselnessToolTest, StdevMaxIsUnusedWithOneScale) {
  Ob4Result r = vesselness("tube.nii", {"StdevMax=-1"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fileExists(dir.file("out.nii")));
}

TEST_F(VesselnessToolTest, MissingMainImageFails) {
  Ob4Result r = vesselness("", {});
  EXPECT_EQ(r.exitCode, 9);
  EXPECT_EQ(r.err, kFailed);
  EXPECT_FALSE(fileExists(dir.file("out.nii")));
}
