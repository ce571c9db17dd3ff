/*
 * Tests loading image files into an ImageWithInfo slot, which holds an 8-bit ITK volume and a text
 * describing the file. Unsigned 8-bit files keep their values and signed 8-bit files are shifted
 * up by 128. Other voxel types are stretched from their minimum and maximum to 0–255, and the text
 * gains a "Mapped from" line. loadImageItkFactory reads one file. loadImage also holds later
 * images to the geometry the first one recorded in globals, which the fixture resets around each
 * test.
 */
#include "io/ImageLoading.h"

#include "fixtures/RunStateReset.h"
#include "fixtures/TempDir.h"
#include "fixtures/TestImages.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Copies as many bytes as the pixel container holds from the voxel buffer; the slot must already
// hold an image, since the pointer is used unchecked.
std::vector<uint8_t> voxelsOf(const ImageWithInfo& slot) {
  const StoredImage* stored = slot.itkImage.GetPointer();
  const size_t count = stored->GetPixelContainer()->Size();
  return std::vector<uint8_t>(stored->GetBufferPointer(), stored->GetBufferPointer() + count);
}

class ImageLoadingTest : public ::testing::Test {
protected:
  // Reset before and after each test so that globals the tests read or set, such as verbose,
  // voxel_spacing and image_size, carry nothing from one test into another.
  void SetUp() override { resetRunState(); }
  void TearDown() override { resetRunState(); }
  TempDir dir;
};

} // namespace

TEST_F(ImageLoadingTest, EightBitFileKeepsItsValues) {
  const std::string file = dir.file("u8.nii");
  writeVolume<uint8_t>(file, {3, 2, 1}, {0, 1, 2, 100, 254, 255}, {0.5, 1.0, 2.0});
  ImageWithInfo slot;
  ASSERT_TRUE(loadImageItkFactory(file.c_str(), &slot));
  EXPECT_EQ(voxelsOf(slot), (std::vector<uint8_t>{0, 1, 2, 100, 254, 255}));
  // Without rescaling the text has no "Mapped from" line, and spacing is printed in shortest form,
  // so 1.0 shows as 1.
  EXPECT_EQ(slot.info, "File name: " + file +
                           "\nOriginal voxel type: unsigned_char\nDimensions: 3\n"
                           "Image size: [3, 2, 1]\nVoxel spacing: [0.5, 1, 2]\n");
}

TEST_F(ImageLoadingTest, SignedEightBitFileIsShiftedInOrder) {
  const std::string file = dir.file("s8.mha");
  writeVolume<int8_t>(file, {4, 1, 1}, {-128, -1, 0, 127});
  ImageWithInfo slot;
  ASSERT_TRUE(loadImageItkFactory(file.c_str(), &slot));
  // Adding 128 keeps the order: -128 goes to 0, -1 to 127, 0 to 128 and 127 to 255, and no range
  // is reported.
  EXPECT_EQ(voxelsOf(slot), (std::vector<uint8_t>{0, 127, 128, 255}));
  EXPECT_NE(slot.info.find("Original voxel type: char\n"), std::string::npos) << slot.info;
  EXPECT_EQ(slot.info.find("Mapped from"), std::string::npos);
}

// ITK's reader turns RGB into one value through float; from signed bytes that value can be
// negative, which 8 bits unsigned cannot hold, so such a file is rescaled as the others.
TEST_F(ImageLoadingTest, SignedColourVoxelsAreRescaledFromTheirRange) {
  const std::string file = dir.file("rgb.mha");
  writeFile(file, "ObjectType = Image\nNDims = 3\nDimSize = 3 1 1\nElementType = MET_CHAR\n"
                  "ElementNumberOfChannels = 3\nElementDataFile = LOCAL\n" +
                      std::string("\x80\x80\x80\0\0\0\x7f\x7f\x7f", 9));
  ImageWithInfo slot;
  ASSERT_TRUE(loadImageItkFactory(file.c_str(), &slot));
  EXPECT_EQ(voxelsOf(slot), (std::vector<uint8_t>{0, 128, 255}));
  EXPECT_NE(slot.info.find("Original voxel type: char\nMapped from <-128, 127> to <0, 255>\n"),
            std::string::npos)
      << slot.info;
}

TEST_F(ImageLoadingTest, OtherVoxelTypesAreRescaledFromTheirRange) {
  const std::string file = dir.file("u16.nii");
  writeVolume<uint16_t>(file, {3, 1, 1}, {100, 600, 1100});
  ImageWithInfo slot;
  ASSERT_TRUE(loadImageItkFactory(file.c_str(), &slot));
  // The linear map from <100, 1100> sends 600 to (600-100)/1000*255 = 127.5, and the expected 127
  // shows that the half is not rounded up.
  EXPECT_EQ(voxelsOf(slot), (std::vector<uint8_t>{0, 127, 255}));
  EXPECT_EQ(slot.info, "File name: " + file +
                           "\nOriginal voxel type: unsigned_short\n"
                           "Mapped from <100, 1100> to <0, 255>\nDimensions: 3\n"
                           "Image size: [3, 1, 1]\nVoxel spacing: [1, 1, 1]\n");

  const std::string constant = dir.file("constant.mha");
  writeVolume<float>(constant, {2, 2, 1}, {3.5f, 3.5f, 3.5f, 3.5f});
  ASSERT_TRUE(loadImageItkFactory(constant.c_str(), &slot));
  // A volume whose minimum equals its maximum has no range to stretch, and every voxel comes out 0
  // rather than failing the load.
  EXPECT_EQ(voxelsOf(slot), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(ImageLoadingTest, TinyFloatRangeIsStretchedToTheEightBitRange) {
  const std::string file = dir.file("tiny.mha");
  writeVolume<float>(file, {3, 1, 1}, {0.0f, 5e-9f, 2.5e-9f});
  ImageWithInfo slot;
  ASSERT_TRUE(loadImageItkFactory(file.c_str(), &slot));
  // Even a range of 5e-9 is stretched to the full 0–255; 2.5e-9 lies halfway, at 127.5, and is
  // expected as 127.
  EXPECT_EQ(voxelsOf(slot), (std::vector<uint8_t>{0, 255, 127}));
  EXPECT_NE(slot.info.find("Mapped from <0, 5e-09> to <0, 255>\n"), std::string::npos) << slot.info;
}

TEST_F(ImageLoadingTest, PlaneImageBecomesOneSlice) {
  const std::string file = dir.file("plane.png");
  writePlane(file, 2, 3, {1, 2, 3, 4, 5, 6});
  ImageWithInfo slot;
  ASSERT_TRUE(loadImageItkFactory(file.c_str(), &slot));
  // A 2D file gets a third size of 1, while the info text still reports the file's own 2
  // dimensions.
  EXPECT_EQ(slot.itkImage->GetLargestPossibleRegion().GetSize(),
            (StoredImage::SizeType{{2, 3, 1}}));
  EXPECT_EQ(voxelsOf(slot), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_NE(slot.info.find("\nDimensions: 2\n"), std::string::npos) << slot.info;
}

TEST_F(ImageLoadingTest, UnreadableFilesFailAndLeaveTheSlotAlone) {
  ImageWithInfo slot;
  slot.info = "before";
  writeFile(dir.file("notes.foo"), "not an image");
  testing::internal::CaptureStdout();
  // Neither a missing file nor a file that no IO recognises changes the slot: its info stays and
  // it gets no image.
  EXPECT_FALSE(loadImageItkFactory(dir.file("missing.nii").c_str(), &slot));
  EXPECT_FALSE(loadImageItkFactory(dir.file("notes.foo").c_str(), &slot));
  const std::string quiet = testing::internal::GetCapturedStdout();
  EXPECT_EQ(quiet, "") << "no image IO for a file gives no message of the loader's own";
  EXPECT_EQ(slot.info, "before");
  EXPECT_FALSE(slot.itkImage);

  // A header whose voxel file is missing: refused before ITK reads it.
  const std::string detached = dir.file("header.mhd");
  writeFile(detached, "ObjectType = Image\nNDims = 3\nDimSize = 2 2 2\n"
                      "ElementType = MET_UCHAR\nElementDataFile = missing.raw\n");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(loadImageItkFactory(detached.c_str(), &slot));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Aborting: Cannot read " + detached + ": the voxel file " + dir.file("missing.raw") +
                " is missing or not a regular file\n");
  EXPECT_EQ(slot.info, "before");
  EXPECT_FALSE(slot.itkImage);

  // A header that ITK's reader refuses: a NIfTI voxel type code that does not exist.
  const std::string undecodable = dir.file("unknown-type.nii");
  writeVolume<uint8_t>(undecodable, {2, 2, 2}, std::vector<uint8_t>(8, 1));
  std::string bytes = readFile(undecodable);
  bytes[70] = 3;
  writeFile(undecodable, bytes);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(loadImageItkFactory(undecodable.c_str(), &slot));
  EXPECT_NE(testing::internal::GetCapturedStdout(), "") << "ITK's error goes to standard output";
  EXPECT_EQ(slot.info, "before");
  EXPECT_FALSE(slot.itkImage);
}

TEST_F(ImageLoadingTest, LaterImagesAreCheckedAgainstTheFirst) {
  const std::string first = dir.file("first.nii");
  const std::string larger = dir.file("larger.nii");
  const std::string spaced = dir.file("spaced.nii");
  writeVolume<uint8_t>(first, {2, 2, 2}, std::vector<uint8_t>(8, 1));
  writeVolume<uint8_t>(larger, {2, 3, 2}, std::vector<uint8_t>(12, 1));
  writeVolume<uint8_t>(spaced, {2, 2, 2}, std::vector<uint8_t>(8, 1), {1.0, 2.0, 3.0});

  ImageWithInfo a, b, c, d;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(loadImage(first.c_str(), &a));
  // The same file again matches the recorded size and spacing, so it loads.
  EXPECT_TRUE(loadImage(first.c_str(), &b));
  // A different size is refused with an Aborting message on standard error.
  EXPECT_FALSE(loadImage(larger.c_str(), &c));
  // A different spacing only warns; the load succeeds, and the first image's spacing stays the
  // recorded one.
  EXPECT_TRUE(loadImage(spaced.c_str(), &d));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Aborting: Size of images do not match.\n"
                                                    "Warning: Voxel spacing does not match in " +
                                                        spaced + ".\n");
  EXPECT_EQ(voxel_spacing[1], 1.0) << "the first image's spacing stays recorded";
  EXPECT_EQ(image_size[2], 2u);
}

TEST_F(ImageLoadingTest, VerboseLoadPrintsTheInfoText) {
  const std::string file = dir.file("v.nii");
  writeVolume<uint8_t>(file, {1, 1, 1}, {5});
  verbose = true;
  ImageWithInfo slot;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(loadImage(file.c_str(), &slot));
  // In verbose mode the info text is printed on standard output with a newline before and after
  // it.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n" + slot.info + "\n");
}
