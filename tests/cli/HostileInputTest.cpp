// Hostile input seen from outside: a damaged image ends the run with its stage's
// exit code, one line of reason and no result file, and nothing aborts the process.

#include "fixtures/Ob4Run.h"
#include "fixtures/TempDir.h"
#include "fixtures/TestImages.h"

#include "itkImageFileWriter.h"
#include "itkTIFFImageIO.h"

#include <gtest/gtest.h>
#include <hdf5.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class HostileInputTest : public ::testing::Test {
protected:
  TempDir dir;
};

std::string metaImage(const std::string& fields, const std::string& voxels) {
  return "ObjectType = Image\n" + fields + "ElementDataFile = LOCAL\n" + voxels;
}

std::string detachedMetaImage(const std::string& dataFile) {
  return "ObjectType = Image\nNDims = 3\nDimSize = 4 3 2\nElementType = MET_UCHAR\n"
         "ElementDataFile = " +
         dataFile + "\n";
}

std::string detachedNrrd(const std::string& dataFile) {
  return "NRRD0004\ntype: uchar\ndimension: 3\nsizes: 4 3 2\nencoding: raw\ndata file: " +
         dataFile + "\n";
}

uint32_t littleEndian(const std::string& bytes, size_t at, size_t size) {
  uint32_t value = 0;
  for (size_t k = size; k-- > 0;)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + k]);
  return value;
}

// A little-endian TIFF (as ITK writes it) with one field of its first directory
// set to `value`; tag 0 stands for that directory's link to the next one.
std::string withTiffField(std::string tiff, uint16_t tag, uint32_t value) {
  const uint32_t first = littleEndian(tiff, 4, 4);
  const uint32_t entries = littleEndian(tiff, first, 2);
  size_t at = first + 2 + 12 * entries, size = 4;
  for (uint32_t k = 0; k < entries && tag != 0; ++k) {
    const size_t entry = first + 2 + 12 * k;
    if (littleEndian(tiff, entry, 2) == tag)
      at = entry + 8, size = littleEndian(tiff, entry + 2, 2) == 3 ? 2 : 4;
  }
  for (size_t k = 0; k < size; ++k)
    tiff[at + k] = static_cast<char>((value >> (8 * k)) & 0xff);
  return tiff;
}

// `bytes` with the first `from` replaced by `to` (of the same length) and its last `cut`
// bytes dropped.
std::string withBytes(std::string bytes, const std::string& from, const std::string& to,
                      size_t cut = 0) {
  const size_t at = bytes.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos)
    bytes.replace(at, from.size(), to);
  return bytes.substr(0, bytes.size() - cut);
}

// A copy of an HDF5 file (ITK's own or MINC-2) with a data set whose values lie in
// `name`, or with a link to an object of that file.
std::string withForeignData(const std::string& good, const char* name, bool link) {
  const std::string file = good + ".changed";
  writeFile(file, readFile(good));
  const hid_t handle = H5Fopen(file.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
  if (link) {
    H5Lcreate_external(name, "/x", handle, "/Elsewhere", H5P_DEFAULT, H5P_DEFAULT);
  } else {
    const hid_t plist = H5Pcreate(H5P_DATASET_CREATE);
    H5Pset_external(plist, name, 0, 24);
    const hsize_t count = 24;
    const hid_t space = H5Screate_simple(1, &count, nullptr);
    H5Dclose(
        H5Dcreate2(handle, "/Elsewhere", H5T_NATIVE_UCHAR, space, H5P_DEFAULT, plist, H5P_DEFAULT));
    H5Sclose(space);
    H5Pclose(plist);
  }
  H5Fclose(handle);
  return readFile(file);
}

// A copy of a MINC-2 file whose x dimension claims `length` voxels, or of an HDF5 image
// whose voxel data set was never written.
std::string withLongerDimension(const std::string& good, int length) {
  const std::string file = good + ".longer";
  writeFile(file, readFile(good));
  const hid_t handle = H5Fopen(file.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
  const hid_t dimension = H5Oopen(handle, "/minc-2.0/dimensions/xspace", H5P_DEFAULT);
  const hid_t attribute = H5Aopen(dimension, "length", H5P_DEFAULT);
  H5Awrite(attribute, H5T_NATIVE_INT, &length);
  H5Aclose(attribute);
  H5Oclose(dimension);
  H5Fclose(handle);
  return readFile(file);
}

// A copy of an HDF5 file with `groups` more groups in it.
std::string withGroups(const std::string& good, int groups) {
  const std::string file = good + ".groups";
  writeFile(file, readFile(good));
  const hid_t handle = H5Fopen(file.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
  for (int k = 0; k < groups; ++k)
    H5Gclose(H5Gcreate2(handle, ("/g" + std::to_string(k)).c_str(), H5P_DEFAULT, H5P_DEFAULT,
                        H5P_DEFAULT));
  H5Fclose(handle);
  return readFile(file);
}

std::string withUnwrittenImage(const std::string& good) {
  const std::string file = good + ".unwritten";
  writeFile(file, readFile(good));
  const hid_t handle = H5Fopen(file.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
  H5Ldelete(handle, "/ITKImage/0/VoxelData", H5P_DEFAULT);
  const hsize_t sizes[3] = {32, 64, 64};
  const hid_t space = H5Screate_simple(3, sizes, nullptr);
  H5Dclose(H5Dcreate2(handle, "/ITKImage/0/VoxelData", H5T_NATIVE_UCHAR, space, H5P_DEFAULT,
                      H5P_DEFAULT, H5P_DEFAULT));
  H5Sclose(space);
  H5Fclose(handle);
  return readFile(file);
}

} // namespace

TEST_F(HostileInputTest, DamagedImagesEndTheRunAtTheirStage) {
  const std::string tube = dir.file("tube.nii");
  writeVolume<uint8_t>(tube, {4, 3, 2}, std::vector<uint8_t>(24, 200));
  // A NIfTI file whose sform holds a NaN: ITK's matrix library aborted on it.
  std::string nanSform = readFile(tube);
  const unsigned char nan[4] = {0, 0, 0xc0, 0x7f};
  nanSform.replace(254, 2, std::string("\x01\x00", 2)); // sform_code 1
  nanSform.replace(280, 4, reinterpret_cast<const char*>(nan), 4);
  writeFile(dir.file("nan.nii"), nanSform);
  // A MetaImage of size 0 along y: HoleFilling died of SIGFPE inside ITK.
  writeFile(dir.file("empty.mha"),
            metaImage("NDims = 3\nDimSize = 4 0 2\nElementType = MET_UCHAR\n", ""));
  writeFile(dir.file("string.mha"),
            metaImage("NDims = 3\nDimSize = 2 1 1\nElementType = MET_STRING\nBinaryData = False\n",
                      "1 2\n"));
  // The first bytes of a PNG, whatever the name: libpng aborted the process.
  writeFile(dir.file("cut.nii"), std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));

  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string file;   // the file named in both lines
    std::string reason; // the first line's reason
  };
  const Case cases[] = {
      {{"-i", dir.file("nan.nii"), "-a", "HoleFilling"},
       3,
       dir.file("nan.nii"),
       "the sform orientation is not made of finite numbers of plausible size"},
      {{"-i", dir.file("empty.mha"), "-a", "HoleFilling"},
       3,
       dir.file("empty.mha"),
       "DimSize holds 0, not a size of at least 1"},
      {{"-i", tube, "-ing", dir.file("string.mha"), "-a", "ColorAddition"},
       4,
       dir.file("string.mha"),
       "ElementType MET_STRING is not a numeric voxel type"},
      {{"-i", dir.file("cut.nii"), "-a", "Inversion"},
       3,
       dir.file("cut.nii"),
       "its PNG data is damaged"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"-o", dir.file("out.nii")});
    const Ob4Result result = runOb4console(arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.file;
    EXPECT_EQ(result.err, "Aborting: Cannot read " + c.file + ": " + c.reason +
                              "\nAborting: Cannot load image from " + c.file + "\n");
    EXPECT_FALSE(fileExists(dir.file("out.nii"))) << c.file;
  }
}

// Files of the formats that ITK's readers would read short, wrong or for ever, each
// made good by ITK's writers and then damaged; and headers that name voxel files
// outside their folder. Each fails at its stage with its reason and writes nothing.
TEST_F(HostileInputTest, DamagedDataAndForeignVoxelFilesAreRefused) {
  const std::vector<uint8_t> grey = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8,
                                     9, 7, 9, 3, 2, 3, 8, 4, 6, 2, 6, 4};
  const std::string tube = dir.file("tube.nii");
  writeVolume<uint8_t>(tube, {4, 3, 2}, grey);
  writeVolume<uint8_t>(dir.file("good.tif"), {4, 3, 2}, grey);
  writeVolume<uint8_t>(dir.file("good.dcm"), {4, 3, 2}, grey);
  writeVolume<uint8_t>(dir.file("good.vtk"), {4, 3, 2}, grey);
  writeVolume<uint8_t>(dir.file("good.h5"), {4, 3, 2}, grey);
  writeVolume<uint8_t>(dir.file("good.mnc"), {4, 3, 2}, grey);
  writeVolume<uint8_t>(dir.file("good.pic"), {4, 3, 2}, grey);
  writeVolume<uint8_t>(dir.file("large.h5"), {64, 64, 32}, std::vector<uint8_t>(64 * 64 * 32, 7));
  {
    auto writer = itk::ImageFileWriter<itk::Image<uint8_t, 3>>::New();
    auto io = itk::TIFFImageIO::New();
    io->SetCompressionToDeflate();
    writer->SetImageIO(io);
    writer->SetUseCompression(true);
    writer->SetInput(makeImage({4, 3, 2}, grey));
    writer->SetFileName(dir.file("deflate.tif"));
    writer->Update();
  }
  const std::string tiff = readFile(dir.file("good.tif"));
  const std::string dicom = readFile(dir.file("good.dcm"));
  const std::string vtk = readFile(dir.file("good.vtk"));
  const std::string bioRad = readFile(dir.file("good.pic"));
  std::string tallBioRad = bioRad;
  tallBioRad[3] = 0x75; // ny 29955
  const uint32_t firstDirectory = littleEndian(tiff, 4, 4);

  const std::string inner = dir.file("inner");
  ::mkdir(inner.c_str(), 0755);
  writeFile(dir.file("outside.raw"), std::string(24, 'o'));
  writeFile(dir.file("s1.raw"), std::string(12, 'o'));
  writeFile(inner + "/ok.raw", std::string(12, 'i'));
  ASSERT_EQ(::symlink("../outside.raw", (inner + "/link.raw").c_str()), 0);
  ASSERT_EQ(::symlink("..", (inner + "/up").c_str()), 0);
  ASSERT_EQ(::mkfifo((inner + "/fifo").c_str(), 0644), 0);
  // Names that the readers take whole, a blank at the end or inside included.
  ASSERT_EQ(::symlink("../outside.raw", (inner + "/ok.raw ").c_str()), 0);
  ASSERT_EQ(::symlink("/etc/passwd", (inner + "/a b").c_str()), 0);
  writeFile(inner + "/LISTX", std::string(24, 'l'));

  struct Case {
    std::string name; // under the test's folder
    std::string content;
    std::string reason;
    bool libraryTalks = false; // the library prints warnings of its own first
  };
  const std::string outside = "lies outside the header's folder";
  const Case cases[] = {
      // ITK's TIFF library warns of what it finds while the readers are asked.
      {"spp4.tif", withTiffField(tiff, 277, 4), "strip 0 of TIFF page 0 holds 12 of its 48 bytes",
       true},
      {"beyond.tif", withTiffField(tiff, 273, 100000),
       "strip 0 of TIFF page 0 starts beyond the end of the file"},
      {"short.tif", withTiffField(tiff, 279, 5), "strip 0 of TIFF page 0 holds 5 of its 12 bytes",
       true},
      {"short-deflate.tif", withTiffField(readFile(dir.file("deflate.tif")), 279, 4),
       "strip 0 of TIFF page 0 decodes to 0 of its 12 bytes", true},
      // ITK's TIFF library followed this chain for ever, whatever the file's name.
      {"loop.nii", withTiffField(tiff, 0, firstDirectory), "its TIFF directories form a loop"},
      {"cut.dcm", dicom.substr(0, dicom.size() - 5),
       "its header announces 24 bytes of voxel data, the file holds 19", true},
      // A tag out of order (one beyond the pixel data's) ends GDCM's reading up to the
      // pixel data early, but not its reading in whole.
      {"late-cut.dcm",
       withBytes(dicom, std::string("\x20\0\x13\0", 4), std::string("\x20\xfc\x13\0", 4), 1),
       "its header announces 24 bytes of voxel data, the file holds 23", true},
      // GDCM reads six orientation numbers whatever the value holds.
      {"orientation.dcm", withBytes(dicom, "1\\0\\0\\0\\1\\0 ", "1\\0\\\\0\\1\\0  "),
       "its ImageOrientationPatient 1\\0\\\\0\\1\\0, not 6 numbers", true},
      // The same where GDCM's reading up to the pixel data stops early.
      {"late-orientation.dcm",
       withBytes(withBytes(dicom, std::string("\x20\0\x13\0", 4), std::string("\x20\xfc\x13\0", 4)),
                 "1\\0\\0\\0\\1\\0 ", "1\\A\\0\\0\\1\\0 "),
       "its ImageOrientationPatient 1\\A\\0\\0\\1\\0, not 6 numbers", true},
      {"cut.vtk", vtk.substr(0, vtk.size() - 5),
       "its header announces 24 bytes of voxel data, the file holds 19"},
      {"ascii.vtk",
       "# vtk DataFile Version 3.0\nVTK File\nASCII\nDATASET STRUCTURED_POINTS\n"
       "DIMENSIONS 3 1 1\nSPACING 1 1 1\nORIGIN 0 0 0\nPOINT_DATA 3\n"
       "SCALARS scalars unsigned_char 1\nLOOKUP_TABLE default\n1 2\n",
       "the file holds 2 of the 3 voxel values its header announces"},
      {"inner/passwd.mha", detachedMetaImage("../../../../etc/passwd"),
       "its voxel file ../../../../etc/passwd " + outside},
      {"inner/absolute.mhd", detachedMetaImage(dir.file("outside.raw")),
       "its voxel file " + dir.file("outside.raw") + " " + outside},
      {"inner/list.mhd", detachedMetaImage("LIST") + "ok.raw\n../outside.raw\n",
       "its voxel file ../outside.raw " + outside},
      {"inner/pattern.mhd", detachedMetaImage("../s%d.raw 1 2 1"),
       "its voxel file ../s1.raw " + outside},
      {"inner/link.mhd", detachedMetaImage("link.raw"), "its voxel file link.raw " + outside},
      {"inner/up.mhd", detachedMetaImage("up/outside.raw"),
       "its voxel file up/outside.raw " + outside},
      {"inner/fifo.mhd", detachedMetaImage("fifo"),
       "the voxel file " + inner + "/fifo is missing or not a regular file"},
      {"inner/outside.nhdr", detachedNrrd("../outside.raw"),
       "its voxel file ../outside.raw " + outside},
      {"inner/list.nhdr", detachedNrrd("LIST") + "ok.raw\n../outside.raw\n",
       "its voxel file ../outside.raw " + outside},
      // Teem ends a line at "\r" too, so that the data file follows a comment or
      // stands in a header with no other line end.
      {"inner/cr-path.nhdr",
       "NRRD0004\rtype: uchar\rdimension: 3\rsizes: 4 3 2\rencoding: raw\r"
       "data file: ../../../../../../etc/passwd\r",
       "its voxel file ../../../../../../etc/passwd " + outside},
      {"inner/comment.nhdr",
       "NRRD0004\ntype: uchar\ndimension: 3\nsizes: 4 3 2\nencoding: raw\n"
       "# just a comment\rdata file: ../../../../etc/passwd\n",
       "its voxel file ../../../../etc/passwd " + outside},
      {"inner/blank-end.nhdr", detachedNrrd("ok.raw "), "its voxel file ok.raw  " + outside},
      // MetaIO takes any value that begins with LIST for a list, and each line whole.
      {"inner/listx.mhd", detachedMetaImage("LISTX") + "/etc/passwd\n/etc/passwd\n",
       "its voxel file /etc/passwd " + outside},
      {"inner/words.mhd", detachedMetaImage("LIST") + "a b\nok.raw\n",
       "its voxel file a b " + outside},
      // Characters that would cut or break the line are shown.
      {"inner/nul.mhd", detachedMetaImage(std::string("ok.raw\0/../../etc/passwd", 24)),
       "its voxel file ok.raw\\0/../../etc/passwd " + outside},
      {"inner/control.nhdr", detachedNrrd("ok\x01.raw"),
       "the voxel file " + inner + "/ok\\x01.raw is missing or not a regular file"},
      {"inner/pattern.nhdr", detachedNrrd("../s%d.raw 1 2 1"),
       "its voxel file ../s1.raw " + outside},
      // A FIFO as data file blocked the reader; a long comment no longer hides it.
      {"inner/fifo.nhdr",
       "NRRD0004\n#" + std::string(1 << 21, 'c') + "\n" + detachedNrrd("fifo").substr(9),
       "the voxel file " + inner + "/fifo is missing or not a regular file"},
      {"link.h5", withForeignData(dir.file("good.h5"), "../outside.h5", true),
       "its voxel file ../outside.h5 " + outside},
      {"external.h5", withForeignData(dir.file("good.h5"), "/etc/passwd", false),
       "its voxel file /etc/passwd " + outside},
      {"external.mnc", withForeignData(dir.file("good.mnc"), "../outside.raw", false),
       "its voxel file ../outside.raw " + outside},
      // The reader took memory for what the header announced before it found nothing.
      {"long.mnc", withLongerDimension(dir.file("good.mnc"), 100000),
       "its header announces 600000 voxel values, its image data set /minc-2.0/image/0/image "
       "holds 24"},
      // ITK's Bio-Rad reader read on for ever past the end of a cut header.
      {"cut.pic", bioRad.substr(0, 69), "its Bio-Rad header holds 69 of its 76 bytes"},
      {"tall.pic", tallBioRad,
       "its header announces 239640 bytes of voxel data, the file holds 24"},
      {"many.h5", withGroups(dir.file("good.h5"), 10001),
       "its HDF5 groups hold more than 10000 links or nest without end"},
      {"unwritten.h5", withUnwrittenImage(dir.file("large.h5")),
       "its HDF5 data set /ITKImage/0/VoxelData stores 0 of its 131072 bytes"},
      {"inner/stim.spr", "numDim: 3\ndim: 4 3 2\ndataType: BYTE\nstimFileName: ../outside.sdt\n",
       "its voxel file ../outside.sdt " + outside},
  };
  for (const Case& c : cases) {
    const std::string file = dir.file(c.name);
    writeFile(file, c.content);
    for (const bool channel : {false, true}) {
      if (channel && c.name != "inner/passwd.mha" && c.name != "loop.nii")
        continue;
      const std::vector<std::string> arguments =
          channel ? std::vector<std::string>{"-i", tube, "-ing", file, "-a", "ColorAddition"}
                  : std::vector<std::string>{"-i", file, "-a", "Inversion"};
      std::vector<std::string> all = arguments;
      all.insert(all.end(), {"-o", dir.file("out.nii")});
      const Ob4Result result = runOb4console(all);
      EXPECT_EQ(result.exitCode, channel ? 4 : 3) << c.name << "\n" << result.err;
      const std::string lines = "Aborting: Cannot read " + file + ": " + c.reason +
                                "\nAborting: Cannot load image from " + file + "\n";
      if (c.libraryTalks)
        EXPECT_EQ(result.err.substr(result.err.size() - std::min(result.err.size(), lines.size())),
                  lines)
            << c.name;
      else
        EXPECT_EQ(result.err, lines) << c.name;
      EXPECT_FALSE(fileExists(dir.file("out.nii"))) << c.name;
    }
  }
}

// GDCM asserts, and so aborts the process, when it is asked about a truncated DICOM file;
// that is a failed load like any other, at the stage of the image it happened to.
TEST_F(HostileInputTest, ALibraryAbortWhileAnImageLoadsIsALoadFailure) {
  const std::string tube = dir.file("tube.nii");
  writeVolume<uint8_t>(tube, {4, 3, 2}, std::vector<uint8_t>(24, 200));
  ASSERT_EQ(runOb4console({"-i", tube, "-o", dir.file("whole.dcm"), "-a", "Inversion"}).exitCode,
            0);
  const std::string cut = dir.file("cut.dcm");
  writeFile(cut, readFile(dir.file("whole.dcm")).substr(0, 200));

  const struct {
    std::vector<std::string> arguments;
    int exitCode;
  } cases[] = {
      {{"-i", cut, "-a", "Inversion"}, 3},
      {{"-i", tube, "-inb", cut, "-a", "ColorAddition"}, 4},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"-o", dir.file("out.nii")});
    const Ob4Result result = runOb4console(arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    const std::string last = "Aborting: Cannot load image from " + cut + "\n";
    ASSERT_GE(result.err.size(), last.size());
    EXPECT_EQ(result.err.substr(result.err.size() - last.size()), last);
    EXPECT_FALSE(fileExists(dir.file("out.nii")));
  }
}

TEST_F(HostileInputTest, TreeFromADeviceIsRefusedAtOnce) {
  const Ob4Result result =
      runOb4console({"-t", "/dev/zero", "-o", dir.file("out.txt"), "-a", "TreeFromSkeleton"});
  EXPECT_EQ(result.exitCode, 5);
  EXPECT_EQ(result.err, "Aborting: Cannot load tree from /dev/zero\n");
  EXPECT_FALSE(fileExists(dir.file("out.txt")));
}

// Found by fuzzing: ITK asks GDCM first whether it can read a file, and GDCM parsed these
// 138 bytes as DICOM and filled 1.8 GB for the lengths it found in them. The reader runs
// under a memory bound derived from the file, and going beyond it fails the load.
TEST_F(HostileInputTest, AReaderThatWantsFarMoreMemoryThanTheFileFailsTheLoad) {
  const char* const hex =
      "4449434d554e4e547065203d20496d6167650a4e44696d8ddfc2df2020202020202020202020202020202020"
      "2020202020202020202020202020202020202020202020202020202020202020202020202020202028202020"
      "20202020202020360a42696e61727944617461203d20ba547275654ff24d45545f4f6666736574203d20464c"
      "0600355a04a4";
  std::string bytes;
  for (const char* at = hex; at[0] != '\0' && at[1] != '\0'; at += 2)
    bytes.push_back(static_cast<char>(std::stoi(std::string(at, 2), nullptr, 16)));
  const std::string file = dir.file("bait.mha");
  writeFile(file, bytes);
  const Ob4Result result =
      runOb4console({"-i", file, "-o", dir.file("out.nii"), "-a", "Inversion"});
  EXPECT_EQ(result.exitCode, 3);
  const std::string reason =
      "Aborting: Cannot read " + file + ": the reader ran out of its memory bound of ";
  EXPECT_EQ(result.err.compare(0, reason.size(), reason), 0) << result.err;
  const std::string last = " MiB\nAborting: Cannot load image from " + file + "\n";
  ASSERT_GE(result.err.size(), last.size());
  EXPECT_EQ(result.err.substr(result.err.size() - last.size()), last);
  rusage usage = {};
  ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 512L * 1024) << "kB at the most of any run of the program";
}

// Memory that runs out while a tree loads ends the run with exit code 5, not with
// "terminate called". AddressSanitizer reserves far more address space than the
// limit allows, so the test runs only in builds without it.
TEST_F(HostileInputTest, MemoryRunningOutWhileATreeLoadsIsALoadFailure) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a limit on address space does not work with AddressSanitizer";
#endif
  const std::string err = dir.file("err");
  const std::string command = "ulimit -v 1000000; (echo @TreeSkeleton2014_Internal; yes) | '" +
                              ob4consolePath() + "' -t /dev/stdin -o '" + dir.file("out.txt") +
                              "' -a TreeFromSkeleton 2>'" + err + "' >/dev/null";
  const int status = std::system(("/bin/sh -c \"" + command + "\"").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);
  EXPECT_EQ(readFile(err), "Aborting: Out of memory\nAborting: Cannot load tree from /dev/stdin\n");
  EXPECT_FALSE(fileExists(dir.file("out.txt")));
}
