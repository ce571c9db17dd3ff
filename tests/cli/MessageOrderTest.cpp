// Standard output and standard error merged into one pipe read in the order in which
// things happened, as in a batch log.

#include "fixtures/Ob4Run.h"
#include "fixtures/TempDir.h"
#include "fixtures/TestImages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char* const kFailed = "Executing: Error - the method returned false\n";

Ob4Result runMerged(const std::vector<std::string>& arguments) {
  Ob4Conditions merged;
  merged.mergedStreams = true;
  return runOb4console(arguments, merged);
}

} // namespace

TEST(MessageOrder, ItkErrorComesBeforeTheLinesItCausesWithoutABlankLine) {
  TempDir dir;
  writeVolume<uint8_t>(dir.file("a.nii"), {4, 4, 4}, std::vector<uint8_t>(64, 9));
  // ITK's error on standard output, then the run's own lines on standard error.
  const std::string unknown = dir.file("out.unknown");
  Ob4Result r = runMerged({"-v", "-i", dir.file("a.nii"), "-o", unknown, "-a", "Inversion"});
  EXPECT_EQ(r.exitCode, 9);
  const size_t executing = r.out.find("\nExecuting: Inversion\n");
  const size_t error = r.out.find("\nitk::");
  const std::string tail = "Aborting: Cannot save image to " + unknown + "\n" + kFailed;
  ASSERT_NE(executing, std::string::npos) << r.out;
  ASSERT_NE(error, std::string::npos) << r.out;
  EXPECT_LT(executing, error) << r.out;
  ASSERT_GT(r.out.size(), tail.size() + 2);
  EXPECT_LT(error, r.out.size() - tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
  EXPECT_NE(r.out[r.out.size() - tail.size() - 2], '\n') << "no blank line after ITK's error";
}

TEST(MessageOrder, WarningsAndRefusalsFollowWhatWasPrintedBefore) {
  TempDir dir;
  writeVolume<uint8_t>(dir.file("a.nii"), {4, 4, 4}, std::vector<uint8_t>(64, 9));
  writeVolume<uint8_t>(dir.file("spaced.nii"), {4, 4, 4}, std::vector<uint8_t>(64, 9),
                       {1.0, 1.0, 2.0});
  // A loader warning after the first image's verbose text, then a refused parameter after
  // the verbose line that read it.
  Ob4Result r = runMerged({"-v", "-i", dir.file("a.nii"), "-inr", dir.file("spaced.nii"), "-o",
                           dir.file("t.nii"), "-a", "Thresholding", "-p", "Min=abc"});
  EXPECT_EQ(r.exitCode, 9);
  const size_t firstInfo = r.out.find("File name: " + dir.file("a.nii"));
  const size_t warning = r.out.find("Warning: Voxel spacing does not match in ");
  ASSERT_NE(firstInfo, std::string::npos) << r.out;
  ASSERT_NE(warning, std::string::npos) << r.out;
  EXPECT_LT(firstInfo, warning) << r.out;
  const std::string tail =
      std::string("  Min=abc\nAborting: Parameter Min=abc is not an integer\n") + kFailed;
  ASSERT_GT(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
}
