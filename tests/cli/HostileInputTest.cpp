// Hostile input seen from outside: a damaged image ends the run with its stage's
// exit code, one line of reason and no result file, and nothing aborts the process.

#include "fixtures/Ob4Run.h"
#include "fixtures/TempDir.h"
#include "fixtures/TestImages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>

namespace {

class HostileInputTest : public ::testing::Test {
protected:
  TempDir dir;
};

std::string metaImage(const std::string& fields, const std::string& voxels) {
  return "ObjectType = Image\n" + fields + "ElementDataFile = LOCAL\n" + voxels;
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
  const std::string reason = "Aborting: Cannot read " + file + ": the reader ran out of its memory bound of ";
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
