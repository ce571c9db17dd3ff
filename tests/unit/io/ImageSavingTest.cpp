/*
 * Tests saving an ImageWithInfo's 8-bit volume through the ITK writer matching the file's
 * extension, then reads the file back to compare voxels and spacing. A failing save must print the
 * writer's error on standard output and leave no file at the destination.
 */
#include "io/ImageSaving.h"

#include "fixtures/TempDir.h"
#include "fixtures/TestImages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

TEST(ImageSaving, WritesEightBitVoxelsWithTheImageGeometry) {
  TempDir dir;
  ImageWithInfo result;
  result.itkImage = makeImage({2, 1, 2}, {0, 10, 200, 255}, {0.5, 2.0, 4.0});
  result.info = "never written";
  const std::string file = dir.file("out.nii");
  ASSERT_TRUE(saveImageItkFactory(file.c_str(), &result));
  ReadVolume back = readVolume(file);
  EXPECT_EQ(back.voxels, (std::vector<uint8_t>{0, 10, 200, 255}));
  EXPECT_EQ(back.spacing, (Spacing3{0.5, 2.0, 4.0}));
}

TEST(ImageSaving, FailuresPrintTheWriterErrorAndLeaveNoFile) {
  TempDir dir;
  ImageWithInfo volume;
  volume.itkImage = makeImage({2, 2, 3}, std::vector<uint8_t>(12, 9));
  // Each of these fails: an unknown extension, a folder that does not exist, and plane formats
  // that cannot hold this three-slice volume.
  const std::string cases[] = {dir.file("out.foo"), dir.file("missing/out.nii"),
                               dir.file("out.png"), dir.file("out.jpg"), dir.file("out.bmp")};
  for (const std::string& file : cases) {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(saveImageItkFactory(file.c_str(), &volume)) << file;
    EXPECT_NE(testing::internal::GetCapturedStdout(), "") << file;
    EXPECT_FALSE(fileExists(file)) << file;
  }
}

TEST(ImageSaving, SingleSliceGoesToPlaneFormats) {
  TempDir dir;
  ImageWithInfo plane;
  // With a third size of 1 the volume fits a plane format and reads back as the same six values.
  plane.itkImage = makeImage({3, 2, 1}, {1, 2, 3, 4, 5, 6});
  const std::string file = dir.file("plane.png");
  ASSERT_TRUE(saveImageItkFactory(file.c_str(), &plane));
  EXPECT_EQ(readVolume(file).voxels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST(ImageSaving, WriterThatReportsSuccessForAFullDiskIsCaught) {
  TempDir dir;
  ImageWithInfo volume;
  volume.itkImage = makeImage({20, 20, 20}, std::vector<uint8_t>(8000, 9));
  for (const char* name : {"full.nii", "full.mha"}) {
    const std::string file = dir.file(name);
    // Writes through a link to /dev/full fail for lack of space, and the save must still report
    // failure. Standard error is captured only to keep it out of the test log.
    std::filesystem::create_symlink("/dev/full", file);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(saveImageItkFactory(file.c_str(), &volume)) << name;
    testing::internal::GetCapturedStderr();
    EXPECT_NE(testing::internal::GetCapturedStdout(), "") << name;
  }
}
