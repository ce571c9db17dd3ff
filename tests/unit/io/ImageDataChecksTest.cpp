// BMP, JPEG and TIFF files that ITK's readers would read wrong while reporting success are
// refused with their reason before ITK reads the data; files of every layout the checks
// take still load exactly as ITK's own reader reads them.

#include "io/FormatHeaderChecks.h"
#include "io/ImageLoading.h"

#include "fixtures/FileBytes.h"
#include "fixtures/RunStateReset.h"
#include "fixtures/TempDir.h"
#include "fixtures/TestImages.h"

#include "itkBMPImageIO.h"
#include "itkImageFileWriter.h"
#include "itkJPEGImageIO.h"
#include "itkRGBPixel.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace {

const std::vector<uint8_t> kPlane = {
    3,  1,  4,  1,  5,  9,  2,  6, 5,  3, 5,  8,  97, 93, 23, 84, 62, 64, 33, 83, 27, 95, 2,  88,
    41, 97, 16, 93, 99, 37, 51, 5, 82, 9, 74, 94, 45, 92, 30, 78, 16, 40, 62, 86, 20, 89, 98, 62};

// --- BMP: ITK writes 8-bit files with a 40-byte header and 256 palette entries. ---

constexpr size_t kItkBmpData = 1078;

// ITK's BMP header and palette over other pixel data, the file size field set to match.
std::string bmpWithData(const std::string& itkBmp, const std::string& data,
                        size_t dataStart = kItkBmpData) {
  const std::string file = itkBmp.substr(0, dataStart) + data;
  return withNumber(withNumber(file, 10, 4, dataStart), 2, 4, file.size());
}

// Pixel rows of `depth` bits, padded to 4 bytes, without a palette.
std::string bmpOfDepth(const std::string& itkBmp, unsigned depth, uint32_t compression = 0) {
  const uint64_t width = numberAt(itkBmp, 18, 4), height = numberAt(itkBmp, 22, 4);
  const size_t rowBytes = (width * depth + 31) / 32 * 4;
  std::string rows;
  for (size_t k = 0; k < rowBytes * height; ++k)
    rows.push_back(static_cast<char>(k * 37 + 11));
  const std::string masks =
      compression == 3 ? std::string("\0\0\xff\0\0\xff\0\0\xff\0\0\0", 12) : std::string();
  std::string file = withNumber(withNumber(itkBmp, 28, 2, depth), 30, 4, compression);
  return bmpWithData(file.substr(0, 54) + masks, rows, 54 + masks.size());
}

// RLE8 data behind ITK's header and palette.
std::string rleBmp(const std::string& itkBmp, const std::vector<uint8_t>& stream,
                   int64_t sizeImage = -1) {
  const std::string data(stream.begin(), stream.end());
  const std::string file = withNumber(withNumber(itkBmp, 30, 4, 1), 34, 4,
                                      sizeImage < 0 ? data.size() : uint64_t(sizeImage));
  return bmpWithData(file, data);
}

// An OS/2 file: a 12-byte header, `depth` bits per pixel, a palette of 3-byte entries for 8.
std::string os2Bmp(unsigned width, unsigned height, unsigned depth) {
  std::string head = std::string("BM", 2) + std::string(24, '\0');
  head = withNumber(head, 14, 4, 12);
  head = withNumber(head, 18, 2, width);
  head = withNumber(head, 20, 2, height);
  head = withNumber(head, 22, 2, 1);
  head = withNumber(head, 24, 2, depth);
  std::string palette;
  for (unsigned k = 0; depth == 8 && k < 256; ++k)
    palette += std::string(3, static_cast<char>(k));
  const size_t rowBytes = (width * depth + 31) / 32 * 4;
  std::string rows;
  for (size_t k = 0; k < rowBytes * height; ++k)
    rows.push_back(static_cast<char>(k * 13 + 5));
  const std::string file = head + palette + rows;
  return withNumber(withNumber(file, 10, 4, head.size() + palette.size()), 2, 4, file.size());
}

// ITK's BMP reader alone, into a buffer filled with `fill` before it reads.
std::vector<uint8_t> readByItkOver(const std::string& file, uint8_t fill) {
  auto io = itk::BMPImageIO::New();
  io->SetFileName(file);
  io->ReadImageInformation();
  itk::ImageIORegion region(2);
  region.SetSize(0, io->GetDimensions(0));
  region.SetSize(1, io->GetDimensions(1));
  io->SetIORegion(region);
  std::vector<uint8_t> buffer(io->GetImageSizeInBytes(), fill);
  io->Read(buffer.data());
  return buffer;
}

// RLE8 data for a width x height image that never leads a run outside the image, but may
// leave rows short, move over pixels or end early.
std::vector<uint8_t> randomRle(std::mt19937& random, unsigned width, unsigned height) {
  const auto below = [&](unsigned n) {
    return std::uniform_int_distribution<unsigned>(0, n - 1)(random);
  };
  std::vector<uint8_t> stream;
  unsigned row = 0, column = 0;
  while (row < height) {
    const unsigned left = width - column, chance = below(100);
    if (left == 0 || chance < 3) {
      if (row + 1 == height && below(3) == 0)
        break; // the data just ends
      stream.insert(stream.end(), {0, uint8_t(row + 1 == height && below(2) == 0 ? 1 : 0)});
      if (stream.back() == 1)
        break;
      ++row, column = 0;
    } else if (chance < 6) {
      stream.insert(stream.end(), {0, 1});
      break;
    } else if (chance < 9) {
      const unsigned right = below(left + 1), down = below(height - row);
      stream.insert(stream.end(), {0, 2, uint8_t(right), uint8_t(down)});
      column += right, row += down;
    } else if (chance < 25 && left >= 3) {
      const unsigned count = 3 + below(left - 2);
      stream.insert(stream.end(), {0, uint8_t(count)});
      for (unsigned k = 0; k < count; ++k)
        stream.push_back(uint8_t(below(256)));
      if (count % 2 != 0)
        stream.push_back(0);
      column += count;
    } else {
      const unsigned count = 1 + below(left);
      stream.insert(stream.end(), {uint8_t(count), uint8_t(below(256))});
      column += count;
    }
  }
  return stream;
}

// --- JPEG ---

// A 16 x 12 plane through ITK's JPEG writer, grey or in colour, progressive or not.
void writeJpeg(const std::string& file, bool colour, bool progressive) {
  auto io = itk::JPEGImageIO::New();
  io->SetProgressive(progressive);
  const auto write = [&](auto image) {
    using Image = typename decltype(image)::ObjectType;
    typename Image::RegionType region;
    region.SetSize({16, 12});
    image->SetRegions(region);
    image->Allocate();
    auto* pixel = image->GetBufferPointer();
    for (size_t k = 0; k < 16 * 12; ++k) {
      const auto value = uint8_t(kPlane[k % kPlane.size()] * 2 + k / 16);
      if constexpr (std::is_same_v<typename Image::PixelType, uint8_t>)
        pixel[k] = value;
      else
        pixel[k].Set(value, uint8_t(255 - value), uint8_t(k * 5));
    }
    auto writer = itk::ImageFileWriter<Image>::New();
    writer->SetImageIO(io);
    writer->SetInput(image);
    writer->SetFileName(file);
    writer->Update();
  };
  if (colour)
    write(itk::Image<itk::RGBPixel<uint8_t>, 2>::New());
  else
    write(itk::Image<uint8_t, 2>::New());
}

// The place of the frame header's fields (precision, height, width) in a JPEG: the markers
// after the start of the image, each with its big-endian length, up to the frame's.
size_t jpegFrame(const std::string& jpeg) {
  const auto byte = [&](size_t at) { return size_t(static_cast<unsigned char>(jpeg[at])); };
  for (size_t at = 2; at + 4 <= jpeg.size() && byte(at) == 0xff;
       at += 2 + (byte(at + 2) << 8 | byte(at + 3))) {
    if (byte(at + 1) == 0xc0 || byte(at + 1) == 0xc2)
      return at + 4;
  }
  ADD_FAILURE() << "no frame header";
  return 0;
}

std::string withBigEndian16(std::string bytes, size_t at, unsigned value) {
  bytes[at] = static_cast<char>(value >> 8);
  bytes[at + 1] = static_cast<char>(value & 0xff);
  return bytes;
}

// --- TIFF: ITK writes a directory after each page's strip. ---

size_t tiffEntry(const std::string& tiff, size_t directory, uint16_t tag) {
  const size_t entries = numberAt(tiff, directory, 2);
  for (size_t k = 0; k < entries; ++k)
    if (numberAt(tiff, directory + 2 + 12 * k, 2) == tag)
      return directory + 2 + 12 * k;
  ADD_FAILURE() << "no tag " << tag;
  return 0;
}

std::string withTiffValue(const std::string& tiff, size_t directory, uint16_t tag, uint64_t value) {
  const size_t entry = tiffEntry(tiff, directory, tag);
  return withNumber(tiff, entry + 8, numberAt(tiff, entry + 2, 2) == 3 ? 2 : 4, value);
}

std::string withTiffLink(const std::string& tiff, size_t directory, uint64_t next) {
  return withNumber(tiff, tiffLink(tiff, directory), 4, next);
}

class ImageDataChecksTest : public ::testing::Test {
protected:
  void SetUp() override { resetRunState(); }
  void TearDown() override { resetRunState(); }

  // Loads through the program's loader; the voxels must be ITK's reader's.
  void expectLoadsAsItkReads(const std::string& name, const std::string& content) {
    const std::string file = dir.file(name);
    writeFile(file, content);
    ImageWithInfo slot;
    testing::internal::CaptureStderr();
    const bool loaded = loadImageItkFactory(file.c_str(), &slot);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(loaded) << name << "\n" << err;
    const StoredImage* read = slot.itkImage.GetPointer();
    EXPECT_EQ(std::vector<uint8_t>(read->GetBufferPointer(),
                                   read->GetBufferPointer() + read->GetPixelContainer()->Size()),
              readVolume(file).voxels)
        << name;
  }

  TempDir dir;
};

} // namespace

TEST_F(ImageDataChecksTest, BmpFilesTheReaderWouldReadWrongAreRefused) {
  writePlane(dir.file("itk.bmp"), 5, 3, std::vector<uint8_t>(kPlane.begin(), kPlane.begin() + 15));
  const std::string bmp = readFile(dir.file("itk.bmp"));
  ASSERT_EQ(bmp.size(), kItkBmpData + 3 * 8);
  // Rows of 7 pixels, bottom up: each row set by runs, then an end of row or of the image.
  writePlane(dir.file("wide.bmp"), 7, 3, std::vector<uint8_t>(kPlane.begin(), kPlane.begin() + 21));
  const std::string wide = readFile(dir.file("wide.bmp"));
  const std::vector<uint8_t> row = {4, 10, 0, 3, 20, 30, 40, 0};

  struct Case {
    const char* name;
    std::string content;
    std::string reason;
  };
  const Case cases[] = {
      // A height raised in the header: the reader read the missing rows from memory.
      {"tall", withNumber(bmp, 22, 4, 2000),
       "its header announces 16000 bytes of voxel data, the file holds 24"},
      {"tall-top-down", withNumber(bmp, 22, 4, uint32_t(-2000)),
       "its header announces 16000 bytes of voxel data, the file holds 24"},
      {"short", bmp.substr(0, bmp.size() - 1),
       "its header announces 24 bytes of voxel data, the file holds 23"},
      // Headers cut short: the reader read them from memory all the same.
      {"cut-info-header", bmp.substr(0, 36), "its BMP headers take 54 bytes, the file holds 36"},
      {"cut-file-header", bmp.substr(0, 10), "its BMP headers take 18 bytes, the file holds 10"},
      {"offset-beyond", withNumber(bmp, 10, 4, 5000),
       "its header announces 24 bytes of voxel data, the file holds 0"},
      {"offset-in-header", withNumber(bmp, 10, 4, 20),
       "its BMP pixel data starts at byte 20, inside its headers of 54 bytes"},
      {"negative-width", withNumber(bmp, 18, 4, uint32_t(-5)),
       "its BMP width is -5, not a size of at least 1"},
      {"zero-width", withNumber(bmp, 18, 4, 0), "its BMP width is 0, not a size of at least 1"},
      {"zero-height", withNumber(bmp, 22, 4, 0), "its BMP height is 0, not a size of at least 1"},
      {"depth-16", withNumber(bmp, 28, 2, 16),
       "its BMP depth is 16 (bits per pixel), where the reader takes 8, 24 or 32"},
      {"depth-4", withNumber(bmp, 28, 2, 4),
       "its BMP depth is 4 (bits per pixel), where the reader takes 8, 24 or 32"},
      {"palette-beyond", withNumber(bmp, 46, 4, 70000),
       "its BMP palette of 70000 colours ends at byte 280054, beyond the end of the file at "
       "1102 bytes"},
      {"os2-palette", os2Bmp(5, 3, 8),
       "its BMP palette has the 3-byte entries of a 12-byte header, which the reader would read "
       "as 4-byte ones"},
      // The reader takes any other compressed data for pixels.
      {"rle4", withNumber(bmp, 30, 4, 2), "its BMP compression 2 is not one the reader decodes"},
      {"embedded-png", withNumber(bmp, 30, 4, 5),
       "its BMP compression 5 is not one the reader decodes"},
      {"rle8-of-24-bits", bmpOfDepth(bmp, 24, 1),
       "its BMP compression 1 (RLE8) does not go with 24 bits per pixel"},
      {"bit-fields-of-8-bits", withNumber(bmp, 30, 4, 3),
       "its BMP compression 3 (bit fields) is read only for 32 bits per pixel, not 8 bits per "
       "pixel"},
      {"other-masks", withNumber(bmpOfDepth(bmp, 32, 3), 54, 4, 0x0000ff00),
       "its BMP colour masks (red 0x0000ff00, green 0x0000ff00, blue 0x000000ff) are not the "
       "ones the reader assumes"},
      // RLE8: the reader wrote past the image's rows and its buffer, and left what no run set.
      {"run-past-the-row", rleBmp(wide, {8, 10, 0, 0}),
       "its BMP RLE data runs outside the 7 x 3 image"},
      {"run-above-the-image", rleBmp(wide, {7, 1, 0, 0, 7, 2, 0, 0, 7, 3, 0, 0, 1, 4, 0, 1}),
       "its BMP RLE data runs outside the 7 x 3 image"},
      {"move-past-the-row", rleBmp(wide, {0, 2, 8, 0, 1, 10}),
       "its BMP RLE data runs outside the 7 x 3 image"},
      {"move-over-pixels", rleBmp(wide, {3, 10, 0, 2, 2, 0, 2, 11, 0, 0, 7, 12, 0, 0, 7, 13}),
       "its BMP RLE data sets 19 of the 21 pixels of its 7 x 3 image"},
      {"short-row", rleBmp(wide, {6, 10, 0, 0, 7, 12, 0, 0, 7, 13, 0, 1}),
       "its BMP RLE data sets 20 of the 21 pixels of its 7 x 3 image"},
      {"early-end", rleBmp(wide, {7, 10, 0, 0, 7, 12, 0, 1}),
       "its BMP RLE data sets 14 of the 21 pixels of its 7 x 3 image"},
      {"ends-in-a-run", rleBmp(wide, {7, 10, 0, 0, 7, 12, 0, 0, 0, 7, 1, 2, 3}),
       "its BMP RLE data ends inside a run"},
      {"ends-in-a-pair", rleBmp(wide, {7, 10, 0, 0, 7, 12, 0, 0, 7}),
       "its BMP RLE data ends inside a run"},
      {"rle-beyond-the-file", rleBmp(wide, row, 1000),
       "its header announces 1000 bytes of voxel data, the file holds 8"},
      {"rle-too-short", rleBmp(wide, {}, 0),
       "its header announces 21 bytes of voxel data, more than 0 compressed bytes can hold"},
  };
  for (const Case& c : cases) {
    writeFile(dir.file(c.name), c.content);
    EXPECT_EQ(headercheck::checkBmpFile(dir.file(c.name)), c.reason) << c.name;
  }
}

TEST_F(ImageDataChecksTest, BmpFilesOfEveryLayoutTheReaderTakesStillLoad) {
  writePlane(dir.file("itk.bmp"), 7, 3, std::vector<uint8_t>(kPlane.begin(), kPlane.begin() + 21));
  const std::string bmp = readFile(dir.file("itk.bmp"));
  std::string topDown = withNumber(bmp, 22, 4, uint32_t(-3));
  expectLoadsAsItkReads("itk.bmp", bmp);
  expectLoadsAsItkReads("top-down.bmp", topDown);
  expectLoadsAsItkReads("24-bit.bmp", bmpOfDepth(bmp, 24));
  expectLoadsAsItkReads("32-bit.bmp", bmpOfDepth(bmp, 32));
  expectLoadsAsItkReads("bit-fields.bmp", bmpOfDepth(bmp, 32, 3));
  expectLoadsAsItkReads("os2-24-bit.bmp", os2Bmp(7, 3, 24));
  // RLE8: runs of one index and of indices as they are (padded when odd), rows ended by an
  // end of row, the last by an end of the image, by nothing, or followed by empty rows.
  const std::vector<uint8_t> rows = {4,  10, 0,  3,  20, 30, 40, 0, 0, 0,  0, 4,
                                     50, 51, 52, 53, 3,  11, 0,  0, 2, 12, 5, 13};
  std::vector<uint8_t> ended = rows;
  ended.insert(ended.end(), {0, 1});
  std::vector<uint8_t> trailing = rows;
  trailing.insert(trailing.end(), {0, 0, 0, 0, 0, 1});
  expectLoadsAsItkReads("rle.bmp", rleBmp(bmp, ended));
  expectLoadsAsItkReads("rle-unended.bmp", rleBmp(bmp, rows));
  expectLoadsAsItkReads("rle-trailing.bmp", rleBmp(bmp, trailing));
  for (const char* name : {"rle.bmp", "rle-unended.bmp", "rle-trailing.bmp"})
    EXPECT_EQ(readByItkOver(dir.file(name), 0), readByItkOver(dir.file(name), 0xff))
        << name << ": ITK's reader sets every pixel";
}

// Where no run leads outside the image, ITK's reader is safe to run on any RLE8 data; the
// check must pass exactly the data from which it sets every pixel.
TEST_F(ImageDataChecksTest, BmpRleDataPassesExactlyWhereTheReaderSetsEveryPixel) {
  writePlane(dir.file("itk.bmp"), 6, 4, std::vector<uint8_t>(kPlane.begin(), kPlane.begin() + 24));
  const std::string bmp = readFile(dir.file("itk.bmp"));
  std::mt19937 random(19);
  unsigned passed = 0, refused = 0;
  for (int k = 0; k < 400; ++k) {
    const std::vector<uint8_t> stream = randomRle(random, 6, 4);
    const std::string file = dir.file("random.bmp");
    writeFile(file, rleBmp(bmp, stream));
    const bool everyPixel = readByItkOver(file, 0) == readByItkOver(file, 0xff);
    const std::string reason = headercheck::checkBmpFile(file);
    EXPECT_EQ(reason.empty(), everyPixel) << reason << "\n" << ::testing::PrintToString(stream);
    ++(reason.empty() ? passed : refused);
  }
  // Both kinds are well represented.
  EXPECT_GT(passed, 50u);
  EXPECT_GT(refused, 50u);
}

TEST_F(ImageDataChecksTest, JpegFilesOfWhichLibjpegWarnsAreRefused) {
  writeJpeg(dir.file("itk.jpg"), false, true);
  const std::string jpeg = readFile(dir.file("itk.jpg"));
  const size_t frame = jpegFrame(jpeg);
  // Bytes of the one scan of a baseline file changed, its markers left as they are.
  writeJpeg(dir.file("baseline.jpg"), false, false);
  std::string damaged = readFile(dir.file("baseline.jpg"));
  for (size_t k = damaged.size() - 40; k < damaged.size() - 30; ++k)
    damaged[k] = static_cast<char>(damaged[k] == '\xff' ? 0x00 : 0xff);
  const std::string clean = "its JPEG data does not decode cleanly: ";
  struct Case {
    const char* name;
    std::string content;
    std::string reason;
  };
  const Case cases[] = {
      // libjpeg made up what was missing, and ITK's reader reported success.
      {"half.jpg", jpeg.substr(0, jpeg.size() / 2), clean + "Premature end of JPEG file"},
      {"no-end.jpg", jpeg.substr(0, jpeg.size() - 2), clean + "Premature end of JPEG file"},
      {"damaged.jpg", damaged, clean + "Corrupt JPEG data: premature end of data segment"},
      // Errors, which end the decoding at once.
      {"twelve-bit.jpg", jpeg.substr(0, frame) + '\x0c' + jpeg.substr(frame + 1),
       clean + "Unsupported JPEG data precision 12"},
      {"no-frame.jpg", "\xff\xd8\xff" + std::string(20, 'x'),
       clean + "Unsupported marker type 0x78"},
      {"tall.jpg", withBigEndian16(jpeg, frame + 1, 60000),
       "its JPEG header announces 16 x 60000 pixels, more than " + std::to_string(jpeg.size()) +
           " bytes of JPEG data can hold"},
  };
  for (const Case& c : cases) {
    writeFile(dir.file(c.name), c.content);
    EXPECT_EQ(headercheck::checkJpegFile(dir.file(c.name)), c.reason) << c.name;
  }
}

TEST_F(ImageDataChecksTest, JpegFilesOfEveryKindItkWritesStillLoad) {
  for (const bool colour : {false, true})
    for (const bool progressive : {false, true}) {
      const std::string name = std::string(colour ? "colour" : "grey") +
                               (progressive ? "-progressive" : "-baseline") + ".jpg";
      writeJpeg(dir.file(name), colour, progressive);
      EXPECT_EQ(headercheck::checkJpegFile(dir.file(name)), "") << name;
      expectLoadsAsItkReads(name, readFile(dir.file(name)));
    }
  // libjpeg warns of these, but they leave the image whole.
  writeJpeg(dir.file("whole.jpg"), false, false);
  const std::string whole = readFile(dir.file("whole.jpg"));
  std::string revision = whole;
  revision[revision.find(std::string("JFIF\0", 5)) + 5] = 2;
  const std::string trailing = whole.substr(0, whole.size() - 2) + "xy" + "\xff\xd9";
  for (const auto& [name, content] :
       {std::pair<std::string, std::string>{"jfif-2.jpg", revision}, {"trailing.jpg", trailing}}) {
    writeFile(dir.file(name), content);
    EXPECT_EQ(headercheck::checkJpegFile(dir.file(name)), "") << name;
  }
}

TEST_F(ImageDataChecksTest, TiffFilesWhosePagesTheReaderWouldReadWrongAreRefused) {
  writeVolume<uint8_t>(dir.file("itk.tif"), {4, 3, 4}, kPlane);
  const std::string tiff = readFile(dir.file("itk.tif"));
  const std::vector<size_t> pages = tiffDirectories(tiff);
  ASSERT_EQ(pages.size(), 4u);
  const std::string size = std::to_string(tiff.size());
  const std::string third = std::to_string(pages[2]);
  const std::string padded = tiff + std::string(64 * 1024, '\0');
  // The width's tag renumbered to one that libtiff ignores here, the order of tags kept.
  const std::string noWidth = withNumber(tiff, tiffEntry(tiff, pages[2], 256), 2, 255);
  // Its byte counts' tag renumbered so: libtiff estimates them from what the file holds.
  const std::string noCounts = withNumber(tiff, tiffEntry(tiff, pages[2], 279), 2, 280);

  struct Case {
    const char* name;
    std::string content;
    std::string reason;
  };
  const Case cases[] = {
      // libtiff stopped at the damaged directory; ITK's reader read page 1 once more.
      {"no-entries", withNumber(tiff, pages[2], 2, 0),
       "TIFF page 2 has a directory of 0 entries at byte " + third +
           ", where libtiff reads 1 to 4096"},
      {"many-entries", withNumber(padded, pages[2], 2, 5000),
       "TIFF page 2 has a directory of 5000 entries at byte " + third +
           ", where libtiff reads 1 to 4096"},
      {"directory-cut", tiff.substr(0, pages[3] + 20),
       "TIFF page 3 has a directory at byte " + std::to_string(pages[3]) +
           " that runs beyond the end of the file at " + std::to_string(pages[3] + 20) + " bytes"},
      // The pages after it were left out.
      {"link-beyond", withTiffLink(tiff, pages[1], tiff.size() + 100),
       "TIFF page 1 links to a directory at byte " + std::to_string(tiff.size() + 100) +
           ", beyond the end of the file at " + size + " bytes"},
      // libtiff refuses the directory; ITK's reader took memory for the page.
      {"no-width", noWidth, "TIFF page 2 has no ImageWidth field"},
      {"no-counts-beyond", withTiffValue(noCounts, pages[2], 273, 5000),
       "strip 0 of TIFF page 2 starts beyond the end of the file"},
      {"zero-width", withTiffValue(tiff, pages[2], 256, 0), "TIFF page 2 has an ImageWidth of 0"},
      {"zero-bits", withTiffValue(tiff, pages[2], 258, 0), "TIFF page 2 has a BitsPerSample of 0"},
      {"zero-samples", withTiffValue(tiff, pages[2], 277, 0),
       "TIFF page 2 has a SamplesPerPixel of 0"},
      // ITK's reader reads every page in the first page's shape.
      {"narrower", withTiffValue(tiff, pages[2], 256, 3),
       "TIFF page 2 is 3 x 3 pixels where page 0 is 4 x 3"},
      {"first-narrower", withTiffValue(tiff, pages[0], 256, 3),
       "TIFF page 1 is 4 x 3 pixels where page 0 is 3 x 3"},
      {"wider-bits", withTiffValue(tiff, pages[3], 258, 16),
       "TIFF page 3 has 16 bits per sample where page 0 has 8"},
      // The reader left a slice for the copy unfilled and wrote the last page past the image.
      {"thumbnail-between", withTiffValue(withTiffValue(tiff, pages[1], 254, 1), pages[1], 256, 2),
       "TIFF page 1 is a reduced-resolution copy before page 2, which the reader would read "
       "into the wrong slice"},
  };
  for (const Case& c : cases) {
    writeFile(dir.file(c.name), c.content);
    EXPECT_EQ(headercheck::checkTiffFile(dir.file(c.name)), c.reason) << c.name;
  }
}

TEST_F(ImageDataChecksTest, TiffAndLsmPagesStillLoad) {
  writeVolume<uint8_t>(dir.file("itk.tif"), {4, 3, 4}, kPlane);
  writeVolume<uint8_t>(dir.file("itk.lsm"), {4, 3, 4}, kPlane);
  const std::string tiff = readFile(dir.file("itk.tif"));
  const std::vector<size_t> pages = tiffDirectories(tiff);
  expectLoadsAsItkReads("itk.tif", tiff);
  expectLoadsAsItkReads("itk.lsm", readFile(dir.file("itk.lsm")));
  // ITK's reader counts the pages of the chain; the page numbers its writer adds are not read.
  std::string renumbered = tiff;
  for (size_t page = 0; page < pages.size(); ++page)
    renumbered = withNumber(renumbered, tiffEntry(tiff, pages[page], 297) + 10, 2, 9);
  expectLoadsAsItkReads("renumbered.tif", renumbered);
  // A reduced-resolution copy of another shape after the pages is not read as a page.
  expectLoadsAsItkReads("thumbnail.tif",
                        withTiffValue(withTiffValue(tiff, pages[3], 254, 1), pages[3], 256, 2));
  EXPECT_EQ(readVolume(dir.file("thumbnail.tif")).size, (Size3{4, 3, 3}));
}
