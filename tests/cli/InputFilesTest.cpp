// Which file an input name reads, and names that lead to no readable file.

#include "fixtures/Ob4Run.h"
#include "fixtures/TempDir.h"
#include "fixtures/TestImages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The private folders in which a run reads `file`: those that hold a link to it.
std::vector<std::string> foldersReading(const std::string& file) {
  std::vector<std::string> folders;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/tmp", error)) {
    if (entry.path().filename().string().rfind("ob4console-read-", 0) != 0)
      continue;
    for (const auto& link : fs::directory_iterator(entry.path(), error))
      if (fs::read_symlink(link.path(), error) == file)
        folders.push_back(entry.path().string());
  }
  return folders;
}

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
  // What the program says on standard error for the input, and that it wrote nothing.
  Ob4Result refusal(const std::string& input) {
    const Ob4Result result =
        runOb4console({"-i", input, "-o", dir.file("out.mha"), "-a", "Inversion"});
    EXPECT_FALSE(fileExists(dir.file("out.mha"))) << input;
    return result;
  }
  // A file written by ITK under another name, then moved to `name`.
  template <typename Pixel>
  void writeAs(const std::string& written, const std::string& name, Size3 size,
               const std::vector<Pixel>& voxels) {
    writeVolume<Pixel>(dir.file(written), size, voxels);
    ASSERT_EQ(std::rename(dir.file(written).c_str(), dir.file(name).c_str()), 0);
  }
  // An Analyze 7.5 pair (a NIfTI pair without the magic), over which ITK warns as it reads.
  void writeAnalyze(const std::string& header) {
    writeVolume<uint8_t>(header, {2, 1, 1}, {7, 0});
    std::string bytes = readFile(header);
    bytes.replace(344, 4, 4, '\0');
    writeFile(header, bytes);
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

// The NIfTI library looks beside every name it is given for other files to take instead:
// X.nii for an X.hdr holding a one-file header, X.img before X.img.gz, X.hdr before
// X.hdr.gz, X.nii for a name of another format. Only the file named and the other file of its
// Analyze pair are read, the one compressed alike where it exists.
TEST_F(InputFilesTest, NoOtherFileBesideTheNameIsRead) {
  // A one-file header in a .hdr: the library finds no voxel file of its own, and one.nii is
  // not one.
  writeAs<uint8_t>("x.nii", "one.hdr", {2, 1, 1}, {10, 0});
  writeVolume<uint8_t>(dir.file("one.nii"), {2, 1, 1}, {20, 0});
  writeAs<uint8_t>("x.nii.gz", "one.hdr.gz", {2, 1, 1}, {10, 0});
  writeVolume<uint8_t>(dir.file("one.nii.gz"), {2, 1, 1}, {20, 0});
  // A compressed pair beside the uncompressed voxel file of another image.
  writeVolume<uint8_t>(dir.file("two.hdr.gz"), {2, 1, 1}, {30, 0});
  writeVolume<uint8_t>(dir.file("x.hdr"), {2, 1, 1}, {40, 0});
  ASSERT_EQ(std::rename(dir.file("x.img").c_str(), dir.file("two.img").c_str()), 0);
  // A compressed pair beside the uncompressed header of another image (16-bit, four bytes).
  writeVolume<uint8_t>(dir.file("three.hdr.gz"), {2, 1, 1}, {50, 0});
  writeAs<uint16_t>("x.hdr", "three.hdr", {2, 1, 1}, {1000, 0});
  // An uncompressed header whose voxel file is compressed.
  writeVolume<uint8_t>(dir.file("four.hdr.gz"), {2, 1, 1}, {60, 0});
  writeAs<uint8_t>("x.hdr", "four.hdr", {2, 1, 1}, {70, 0});
  // For any other name X, the library would read X.nii.
  writePlane(dir.file("five.png"), 2, 1, {80, 0});
  writeVolume<uint8_t>(dir.file("five.png.nii"), {2, 1, 1}, {90, 0});

  const struct {
    const char* input;
    int value; // minus the exit code where the load fails
  } cases[] = {
      {"one.hdr", -3},
      {"one.hdr.gz", -3},
      {"two.hdr.gz", 30},
      {"two.img.gz", 30},
      {"three.img.gz", 50},
      {"four.hdr", 60},
      {"five.png", 80},
      // No two.hdr: the compressed header is the pair's.
      {"two.img", 40},
  };
  for (const auto& c : cases)
    EXPECT_EQ(invertedFirstVoxel(dir.file(c.input)), c.value) << c.input;
}

// ITK's warnings name the file as given, not by the private name it is read under.
TEST_F(InputFilesTest, WarningsNameTheFileAsGiven) {
  const std::string input = dir.file("a.hdr");
  writeAnalyze(input);
  const Ob4Result result =
      runOb4console({"-i", input, "-o", dir.file("out.mha"), "-a", "Inversion"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.err.find("): " + input + " is Analyze file"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("ob4console-read-"), std::string::npos) << result.err;
}

// The other file of an Analyze pair and the voxel file of a Stimulate header that names none
// are found by their names beside the file named; they must be regular files in its folder.
TEST_F(InputFilesTest, FilesFoundBesideTheNameMustLieInItsFolder) {
  TempDir elsewhere;
  writeVolume<uint8_t>(elsewhere.file("secret.hdr"), {2, 1, 1}, {1, 2});
  const std::string secret = elsewhere.file("secret.img");
  const auto pair = [&](const std::string& header, const std::string& voxels) {
    writeVolume<uint8_t>(dir.file("x.hdr"), {2, 1, 1}, {7, 0});
    ASSERT_EQ(std::rename(dir.file("x.hdr").c_str(), dir.file(header).c_str()), 0);
    ASSERT_EQ(std::rename(dir.file("x.img").c_str(), dir.file(voxels).c_str()), 0);
  };
  pair("a.hdr", "kept.img");
  fs::create_symlink(secret, dir.file("a.img"));
  pair("b.hdr", "kept-b.img");
  fs::create_symlink("/dev/zero", dir.file("b.img"));
  pair("kept.hdr", "c.img");
  fs::create_symlink(elsewhere.file("secret.hdr"), dir.file("c.hdr"));
  writeVolume<uint8_t>(dir.file("d.hdr.gz"), {2, 1, 1}, {7, 0});
  fs::remove(dir.file("d.img.gz"));
  fs::create_symlink(secret, dir.file("d.img.gz"));
  const std::string stimulate = "numDim: 3\ndim: 2 1 1\ndataType: WORD\n";
  writeFile(dir.file("s.spr"), stimulate);
  fs::create_symlink(secret, dir.file("s.sdt"));
  writeFile(dir.file("t.spr"), stimulate);
  writeFile(dir.file("t.sdt"), std::string("\0\7\0\0", 4));
  ASSERT_EQ(::mkfifo(dir.file("t.spr.sdt").c_str(), 0600), 0);
  // ITK's reader takes this line for the field "dim" its name holds, not for the data file.
  writeFile(dir.file("u.spr"), stimulate + "stimFileName: dim.sdt\n");
  writeFile(dir.file("dim.sdt"), std::string("\0\7\0\0", 4));
  fs::create_symlink(secret, dir.file("u.sdt"));

  const struct {
    const char* input;
    std::string reason;
  } cases[] = {
      {"a.hdr", "its voxel file a.img lies outside the header's folder"},
      {"b.hdr", "the voxel file " + dir.file("b.img") + " is missing or not a regular file"},
      {"c.img", "its header file c.hdr lies outside the voxel file's folder"},
      {"d.hdr.gz", "its voxel file d.img.gz lies outside the header's folder"},
      {"s.spr", "its voxel file s.sdt lies outside the header's folder"},
      {"t.spr", "the voxel file " + dir.file("t.spr.sdt") + " is missing or not a regular file"},
      {"u.spr", "its voxel file u.sdt lies outside the header's folder"},
  };
  for (const auto& c : cases) {
    const std::string input = dir.file(c.input);
    const Ob4Result result = refusal(input);
    EXPECT_EQ(result.exitCode, 3) << c.input;
    EXPECT_EQ(result.err, "Aborting: Cannot read " + input + ": " + c.reason +
                              "\nAborting: Cannot load image from " + input + "\n");
  }
  // A channel image is refused alike; a link that stays in the folder is followed.
  writeVolume<uint8_t>(dir.file("main.nii"), {2, 1, 1}, {7, 0});
  const Ob4Result channel = runOb4console({"-i", dir.file("main.nii"), "-inr", dir.file("a.hdr"),
                                           "-o", dir.file("out.mha"), "-a", "Inversion"});
  EXPECT_EQ(channel.exitCode, 4);
  EXPECT_FALSE(fileExists(dir.file("out.mha")));
  fs::remove(dir.file("a.img"));
  fs::create_symlink("kept.img", dir.file("a.img"));
  EXPECT_EQ(invertedFirstVoxel(dir.file("a.hdr")), 7);
}

// ITK's Stimulate reader opens a voxel file that the header names without a folder as the
// header's folder + "/" + name: a header named without a folder is read all the same.
TEST_F(InputFilesTest, AHeaderNamedWithoutAFolderFindsItsVoxelFile) {
  writeFile(dir.file("s.spr"), "numDim: 3\ndim: 2 1 1\ndataType: WORD\nstimFileName: s.sdt\n");
  writeFile(dir.file("s.sdt"), std::string("\0\0\0\12", 4));
  Ob4Conditions shell;
  shell.program = "/bin/sh";
  const Ob4Result result =
      runOb4console({"-c", "cd \"$1\" && exec \"$0\" -i s.spr -o out.mha -a Inversion -v",
                     ob4consolePath(), dir.path()},
                    shell);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("\nFile name: s.spr\n"), std::string::npos) << result.out;
  EXPECT_EQ(readVolume(dir.file("out.mha")).voxels, (std::vector<uint8_t>{255, 0}));
}

// A run ended by a signal while it reads through its private folder takes the folder along.
TEST_F(InputFilesTest, ASignalWhileReadingLeavesNoPrivateFolder) {
  // ITK warns while it reads an Analyze header: with standard error a full pipe, the reader
  // waits there, inside the folder, for as long as the test wants.
  const std::string input = dir.file("a.hdr");
  writeAnalyze(input);
  const std::string program = ob4consolePath();
  const std::string output = dir.file("out.mha");
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ASSERT_GT(::fcntl(ends[1], F_SETPIPE_SZ, 4096), 0);
    ASSERT_EQ(::fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
    const std::string block(4096, 'x');
    while (::write(ends[1], block.data(), block.size()) > 0) {
    }
    ASSERT_EQ(::fcntl(ends[1], F_SETFL, 0), 0);
    const pid_t run = ::fork();
    if (run == 0) {
      for (int ending : {SIGTERM, SIGHUP, SIGINT})
        std::signal(ending, SIG_DFL);
      const int nothing = ::open("/dev/null", O_WRONLY);
      if (::dup2(nothing, 1) < 0 || ::dup2(ends[1], 2) < 0)
        ::_exit(127);
      ::execl(program.c_str(), program.c_str(), "-i", input.c_str(), "-o", output.c_str(), "-a",
              "Inversion", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(ends[1]);
    ASSERT_GT(run, 0);
    const auto start = std::chrono::steady_clock::now();
    while (foldersReading(input).empty() &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(foldersReading(input).empty()) << "the run never read through its folder";
    ::kill(run, signal);
    char drained[4096];
    while (::read(ends[0], drained, sizeof drained) > 0) {
    }
    ::close(ends[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(run, &status, 0), run);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(foldersReading(input), std::vector<std::string>());
    EXPECT_FALSE(fileExists(output));
  }
}
