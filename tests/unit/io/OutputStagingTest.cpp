/*
 * Tests how output files are staged. resolveOutputName follows the destination's links as an open
 * would. OutputStaging makes a folder beside the resolved destination, where the writer puts the
 * output and its companions, and commit moves them over their final names. A failed commit puts
 * back what it had replaced. Destroying an OutputStaging without a commit removes its folder and
 * leaves the destination as it was. StagedMessages holds printed text back so that staged paths
 * can be replaced by the names the user gave.
 */
#include "io/OutputStaging.h"

#include "fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Rename hook for commit that fails only the move onto out.mhd, with EIO, and performs every other
// move. The failure thus comes after companions may have been moved, so the rollback has something
// to undo.
int failForTheHeader(const char* from, const char* to) {
  if (endsWith(to, "out.mhd")) {
    errno = EIO;
    return -1;
  }
  return std::rename(from, to);
}

} // namespace

TEST(OutputStaging, CommitMovesTheWrittenFilesOverTheOutputsNames) {
  TempDir dir;
  writeFile(dir.file("out.mhd"), "old header");
  writeFile(dir.file("out.raw"), "old data");
  ::chmod(dir.file("out.raw").c_str(), 0604);
  writeFile(dir.file("other.txt"), "not an output");

  OutputStaging staging(resolveOutputName(dir.file("out.mhd")));
  ASSERT_TRUE(staging.ready()) << staging.error();
  // The staged file keeps the destination's name and sits in a folder inside the destination's own
  // directory, so the final moves stay on one file system.
  EXPECT_EQ(fs::path(staging.stagedFile()).filename(), "out.mhd");
  EXPECT_EQ(fs::path(staging.folder()).parent_path(), fs::path(dir.path()));
  writeFile(staging.stagedFile(), "new header");
  writeFile(staging.folder() + "/out.raw", "new data");
  writeFile(staging.folder() + "/out.zraw", "a companion that is new");
  // Companions are listed first and the staged file last, so the header is the last file moved.
  EXPECT_EQ(staging.writtenFiles(), (std::vector<std::string>{"out.raw", "out.zraw", "out.mhd"}));
  // Nothing beside the output changes before the commit.
  EXPECT_EQ(readFile(dir.file("out.raw")), "old data");

  // Commit replaces out.mhd and out.raw and adds out.zraw; other.txt was never staged and stays as
  // it was.
  ASSERT_TRUE(staging.commit()) << staging.error();
  EXPECT_EQ(folderEntries(dir.path()), (FolderEntries{
                                           {"out.mhd", "new header"},
                                           {"out.raw", "new data"},
                                           {"out.zraw", "a companion that is new"},
                                           {"other.txt", "not an output"},
                                       }));
  EXPECT_EQ(permissionBits(dir.file("out.raw")), 0604u) << "a replaced file keeps its mode";
}

TEST(OutputStaging, CompanionsOfAPlainStagedNameGetTheDestinationsStem) {
  TempDir dir;
  writeFile(dir.file("y.nii.img"), "old data");
  // The third argument names the staged file image.hdr instead of the destination's name, so a
  // writer that derives companion names from its own stem writes image.img.
  OutputStaging staging(resolveOutputName(dir.file("y.nii.hdr")), "", "image.hdr");
  ASSERT_TRUE(staging.ready()) << staging.error();
  EXPECT_EQ(fs::path(staging.stagedFile()).filename(), "image.hdr");
  writeFile(staging.stagedFile(), "new header");
  writeFile(staging.folder() + "/image.img", "new data");
  writeFile(staging.folder() + "/other.txt", "a companion of another stem");
  // The destination y.nii.hdr ends in the staged extension .hdr, so its stem y.nii replaces image
  // in image.img; other.txt has another stem and keeps its name.
  EXPECT_EQ(staging.finalName("image.img"), "y.nii.img");
  ASSERT_TRUE(staging.commit()) << staging.error();
  EXPECT_EQ(folderEntries(dir.path()), (FolderEntries{
                                           {"other.txt", "a companion of another stem"},
                                           {"y.nii.hdr", "new header"},
                                           {"y.nii.img", "new data"},
                                       }));

  // A destination that does not end as the staged name does keeps its companions' names.
  OutputStaging single(resolveOutputName(dir.file("o%d.mhd")), "", "image.mha");
  ASSERT_TRUE(single.ready());
  // o%d.mhd does not end in .mha, so no stem is mapped: companions keep their staged names and
  // only the staged file takes the destination's name.
  EXPECT_EQ(single.finalName("image.raw"), "image.raw");
  EXPECT_EQ(single.finalName("image.mha"), "o%d.mhd");
}

TEST(OutputStaging, FailedMovePutsBackWhatWasReplaced) {
  TempDir dir;
  writeFile(dir.file("out.mhd"), "old header");
  writeFile(dir.file("out.raw"), "old data");
  const auto before = folderEntries(dir.path());
  {
    OutputStaging staging(resolveOutputName(dir.file("out.mhd")));
    ASSERT_TRUE(staging.ready());
    writeFile(staging.stagedFile(), "new header");
    writeFile(staging.folder() + "/out.raw", "new data");
    writeFile(staging.folder() + "/out.new", "new companion");
    // The header move fails after out.raw has been replaced and out.new added, so commit must
    // restore the old out.raw and remove out.new.
    EXPECT_FALSE(staging.commit(failForTheHeader));
    EXPECT_NE(staging.error().find("out.mhd"), std::string::npos) << staging.error();
  }
  // After the rollback and the end of the scope the folder matches its earlier listing exactly,
  // which leaves no new files and no staging folder behind.
  EXPECT_EQ(folderEntries(dir.path()), before);
}

TEST(OutputStaging, WithoutCommitNothingChangesAndNothingStays) {
  TempDir dir;
  writeFile(dir.file("out.nii"), "old");
  {
    OutputStaging staging(resolveOutputName(dir.file("out.nii")));
    ASSERT_TRUE(staging.ready());
    writeFile(staging.stagedFile(), "partly written");
  }
  // Leaving the scope without a commit removes the staging folder along with its partly written
  // file.
  EXPECT_EQ(folderEntries(dir.path()), (FolderEntries{{"out.nii", "old"}}));
}

TEST(OutputStaging, CommitThroughALinkReplacesItsTarget) {
  TempDir dir;
  fs::create_directory(dir.file("results"));
  writeFile(dir.file("results/run.txt"), "old");
  fs::create_symlink("results/run.txt", dir.file("latest.txt"));
  fs::create_symlink("results/missing.txt", dir.file("dangling.txt"));

  // Both a link to a file and a dangling link resolve to their targets, and commit writes there.
  // The links stay links, and the dangling link's target is created.
  for (const char* name : {"latest.txt", "dangling.txt"}) {
    OutputStaging staging(resolveOutputName(dir.file(name)));
    ASSERT_TRUE(staging.ready()) << staging.error();
    writeFile(staging.stagedFile(), std::string("new through ") + name);
    ASSERT_TRUE(staging.commit()) << staging.error();
  }
  EXPECT_EQ(fs::read_symlink(dir.file("latest.txt")), "results/run.txt");
  EXPECT_EQ(fs::read_symlink(dir.file("dangling.txt")), "results/missing.txt");
  EXPECT_EQ(folderEntries(dir.file("results")), (FolderEntries{
                                                    {"run.txt", "new through latest.txt"},
                                                    {"missing.txt", "new through dangling.txt"},
                                                }));
}

TEST(OutputStaging, CompanionLinkedToAnotherFileSystemIsCopiedThere) {
  // /dev/shm is a file system of its own where it is a tmpfs.
  struct stat here, there;
  TempDir dir;
  if (::stat(dir.path().c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 ||
      here.st_dev == there.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  std::string elsewhere = "/dev/shm/ob4test-XXXXXX";
  ASSERT_NE(::mkdtemp(elsewhere.data()), nullptr);
  writeFile(elsewhere + "/data.raw", "old data");
  ::chmod((elsewhere + "/data.raw").c_str(), 0604);
  fs::create_symlink(elsewhere + "/data.raw", dir.file("out.raw"));
  writeFile(dir.file("out.mhd"), "old header");
  const FolderEntries before = folderEntries(dir.path());

  // The first pass fails at the header and must leave both folders as they were; the second pass
  // succeeds.
  for (bool fails : {true, false}) {
    OutputStaging staging(resolveOutputName(dir.file("out.mhd")));
    ASSERT_TRUE(staging.ready());
    writeFile(staging.stagedFile(), "new header");
    writeFile(staging.folder() + "/out.raw", "new data");
    // The companion out.raw links into another file system, which a rename cannot reach, so its
    // data is copied there. A failed commit must restore that file's old content as well.
    EXPECT_EQ(staging.commit(fails ? failForTheHeader : nullptr), !fails) << staging.error();
    if (fails) {
      EXPECT_EQ(folderEntries(dir.path()), before);
      EXPECT_EQ(folderEntries(elsewhere), (FolderEntries{{"data.raw", "old data"}}));
    }
  }
  EXPECT_EQ(
      folderEntries(dir.path()),
      (FolderEntries{{"out.mhd", "new header"}, {"out.raw", "-> " + elsewhere + "/data.raw"}}));
  EXPECT_EQ(folderEntries(elsewhere), (FolderEntries{{"data.raw", "new data"}}));
  // The file on the other file system keeps its mode 0604, and out.raw stays a link to it.
  EXPECT_EQ(permissionBits(elsewhere + "/data.raw"), 0604u);
  fs::remove_all(elsewhere);
}

TEST(OutputStaging, NamesAreFollowedAsAnOpenWouldFollowThem) {
  TempDir dir;
  fs::create_directory(dir.file("sub"));
  writeFile(dir.file("sub/file"), "x");
  fs::create_symlink("sub/file", dir.file("relative"));
  fs::create_symlink(dir.file("relative"), dir.file("absolute"));
  fs::create_symlink("loop", dir.file("loop"));
  fs::create_symlink("sub/none", dir.file("dangling"));

  const OutputDestination file = resolveOutputName(dir.file("absolute"));
  // The chain absolute -> relative -> sub/file is followed to its end, with the relative target
  // taken from the link's own folder.
  EXPECT_EQ(file.path, dir.file("sub/file"));
  EXPECT_TRUE(file.exists && file.regular);

  const OutputDestination dangling = resolveOutputName(dir.file("dangling"));
  // A dangling link resolves to where its target would be, marked as not existing, so a new file
  // can be created there.
  EXPECT_EQ(dangling.path, dir.file("sub/none"));
  EXPECT_FALSE(dangling.exists);

  const OutputDestination folder = resolveOutputName(dir.file("sub"));
  EXPECT_TRUE(folder.exists && folder.directory && !folder.regular);

  // A link loop and a path through a regular file give errors, and a missing parent folder leaves
  // the staging not ready.
  EXPECT_NE(resolveOutputName(dir.file("loop")).error, "");
  EXPECT_NE(resolveOutputName(dir.file("sub/file/x")).error, "");
  EXPECT_FALSE(OutputStaging(resolveOutputName(dir.file("missing/out.nii"))).ready());
}

TEST(OutputStaging, HeldMessagesNameTheFilesBesideTheDestination) {
  TempDir dir;
  OutputStaging staging(resolveOutputName(dir.file("out.mhd")));
  ASSERT_TRUE(staging.ready()) << staging.error();
  const std::string staged = staging.stagedFile();
  const std::string companion = staging.folder() + "/out.raw";
  const std::string folder = staging.folder();

  // Both streams into one file, as in a merged log; the names also straddle the point where
  // the held text is read in pieces (64 KiB).
  std::string printed, expected;
  // before takes the values 65476, 65483, and so on up to 65532, giving nine lines, so the first
  // line's names fall around the 64 KiB point.
  for (size_t before = (1 << 16) - 60; before < (1 << 16); before += 7) {
    printed += std::string(before, 'x') + staged + "|" + companion + "|" + folder + "\n";
    // Expected text: the staged file becomes the given name, the companion its final path, and the
    // staging folder the destination's directory.
    expected +=
        std::string(before, 'x') + "given.mhd|" + dir.file("out.raw") + "|" + dir.path() + "\n";
  }
  const std::string log = dir.file("log");
  // Flush before redirecting so that text already buffered does not reach the log; descriptors 1
  // and 2 both point at one file so the relative order of the streams is visible.
  std::fflush(stdout);
  std::fflush(stderr);
  const int file = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int out = ::dup(1), err = ::dup(2);
  ASSERT_GE(file, 0);
  ASSERT_GE(::dup2(file, 1), 0);
  ASSERT_GE(::dup2(file, 2), 0);
  {
    // While messages lives, text on both streams is held back; destroying it releases the text,
    // with names replaced and lines in the order they were printed.
    const StagedMessages messages(staging, "given.mhd");
    std::fputs(printed.c_str(), stdout);
    std::fflush(stdout);
    std::fputs("on standard error\n", stderr);
    std::fputs("on standard output\n", stdout);
    std::fflush(stdout);
    EXPECT_EQ(readFile(log), "") << "held back";
  }
  // Flush the released text, then restore the original descriptors and close the copies before the
  // log is read.
  std::fflush(stdout);
  ::dup2(out, 1);
  ::dup2(err, 2);
  ::close(out);
  ::close(err);
  ::close(file);
  EXPECT_TRUE(readFile(log) == expected + "on standard error\non standard output\n")
      << "the names replaced, the lines in their order";
}
