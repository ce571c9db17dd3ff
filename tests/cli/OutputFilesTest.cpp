// What a run leaves under its output's names: a result replaces the files there only when
// it was written whole; a failed run leaves every file as it was and nothing beside them.
// A full disk is a file size limit on the program.

#include "fixtures/Ob4Run.h"
#include "fixtures/TempDir.h"
#include "fixtures/TestImages.h"
#include "tree/Tree.h"

#include "itkStimulateImageIO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Snapshot = FolderEntries;

// Names and sizes only: image files are too long to show in a failure.
std::string listing(const Snapshot& entries) {
  std::string text;
  for (const auto& [name, content] : entries)
    text += name + " (" + std::to_string(content.size()) + " bytes) ";
  return text.empty() ? "(empty)" : text;
}

testing::AssertionResult sameFiles(const Snapshot& found, const Snapshot& expected) {
  if (found == expected)
    return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "found: " << listing(found) << "\nexpected: " << listing(expected);
}

const Size3 kSize = {32, 32, 32};
// Noise, which no format and no compression shrinks to below the limit.
std::vector<uint8_t> noise(unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> voxels(size_t(kSize[0]) * kSize[1] * kSize[2]);
  for (uint8_t& v : voxels)
    v = static_cast<uint8_t>(random());
  return voxels;
}

std::vector<uint8_t> inverted(std::vector<uint8_t> voxels) {
  for (uint8_t& v : voxels)
    v = static_cast<uint8_t>(255 - v);
  return voxels;
}

const char* const kFailed = "Executing: Error - the method returned false\n";

Ob4Conditions fullDisk(long long bytes) {
  Ob4Conditions conditions;
  conditions.fileSizeLimit = bytes;
  return conditions;
}

class OutputFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The inputs lie in a folder of their own: the output folder shows the outputs only.
    writeVolume<uint8_t>(inputs.file("a.nii"), kSize, noise(1));
    writeVolume<uint8_t>(inputs.file("b.nii"), kSize, noise(2));
    writeVolume<uint8_t>(inputs.file("line.nii"), {48, 5, 5}, line());
  }
  static std::vector<uint8_t> line() {
    std::vector<uint8_t> voxels(48 * 5 * 5, 0);
    for (unsigned x = 2; x < 46; ++x)
      voxels[(2 * 5 + 2) * 48 + x] = 255;
    return voxels;
  }
  Ob4Result invert(const std::string& input, const std::string& output,
                   const Ob4Conditions& conditions = Ob4Conditions()) {
    return runOb4console({"-i", inputs.file(input), "-o", output, "-a", "Inversion"}, conditions);
  }
  // A tree of 44 nodes, some 700 bytes.
  Ob4Result trace(const std::string& output, const Ob4Conditions& conditions = Ob4Conditions()) {
    return runOb4console({"-i", inputs.file("line.nii"), "-o", output, "-a", "TreeFromSkeleton"},
                         conditions);
  }
  // The voxels the program loads from `file`: inverted into a file of the test's and back.
  static std::vector<uint8_t> loaded(const std::string& file) {
    TempDir back;
    if (runOb4console({"-i", file, "-o", back.file("back.nii"), "-a", "Inversion"}).exitCode != 0)
      return {};
    return inverted(readVolume(back.file("back.nii")).voxels);
  }
  TempDir inputs;
  TempDir dir;
};

// Every name in a folder and below it, links not followed.
std::vector<std::string> allNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.push_back(entry.path().lexically_relative(folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

// ITK's Stimulate reader knows 8-bit voxels as BYTE, a type its writer leaves out.
std::vector<uint8_t> readStimulateAsBytes(const std::string& header) {
  std::string text = readFile(header);
  const std::string untyped = "\ndataType: \n";
  const size_t at = text.find(untyped);
  if (at == std::string::npos)
    return {};
  writeFile(header, text.replace(at, untyped.size(), "\ndataType: BYTE\n"));
  auto io = itk::StimulateImageIO::New();
  io->SetFileName(header);
  io->ReadImageInformation();
  std::vector<uint8_t> voxels(io->GetImageSizeInBytes());
  io->Read(voxels.data());
  return voxels;
}

} // namespace

TEST_F(OutputFilesTest, FullDiskLeavesEveryFormatsFilesAsTheyWere) {
  // HDF5 and GDCM abort the process when their write fails; that ends as a failed tool too.
  const char* const names[] = {"out.nii",  "out.nii.gz",  "out.hdr",  "out.img", "out.mha",
                               "out.mhd",  "out.nhdr",    "out.nrrd", "out.vtk", "out.tif",
                               "out.gipl", "out.gipl.gz", "out.spr",  "out.mrc", "out.lsm",
                               "out.pic",  "out.h5",      "out.mnc",  "out.dcm"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    TempDir folder;
    const std::string output = folder.file(name);

    // A new result that does not fit leaves nothing, its companion files included.
    Ob4Result r = invert("a.nii", output, fullDisk(16 * 1024));
    EXPECT_EQ(r.exitCode, 9);
    EXPECT_NE(r.err.find("Aborting: Cannot save image to " + output + "\n" + kFailed),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(sameFiles(folderEntries(folder.path()), Snapshot()));

    // An earlier result stays byte for byte, its companion files included.
    ASSERT_EQ(invert("b.nii", output).exitCode, 0);
    const Snapshot before = folderEntries(folder.path());
    r = invert("a.nii", output, fullDisk(16 * 1024));
    EXPECT_EQ(r.exitCode, 9);
    EXPECT_TRUE(sameFiles(folderEntries(folder.path()), before));
  }
}

TEST_F(OutputFilesTest, FullDiskLeavesTreeFilesAsTheyWere) {
  const std::string tree = dir.file("tree.txt");
  Ob4Result r = trace(tree, fullDisk(256));
  EXPECT_EQ(r.exitCode, 9);
  EXPECT_EQ(r.err, "Aborting: Cannot save tree to " + tree + "\n" + kFailed);
  EXPECT_TRUE(sameFiles(folderEntries(dir.path()), Snapshot()));

  ASSERT_EQ(trace(tree).exitCode, 0);
  const Snapshot before = folderEntries(dir.path());
  EXPECT_EQ(trace(tree, fullDisk(256)).exitCode, 9);
  EXPECT_TRUE(sameFiles(folderEntries(dir.path()), before));

  // The input tree read with -t is the output: a failed run keeps it.
  const std::vector<std::string> radii = {
      "-i", inputs.file("line.nii"), "-t", tree, "-o", tree, "-a", "RadiiFromMultiscaleVesselness"};
  EXPECT_EQ(runOb4console(radii, fullDisk(256)).exitCode, 9);
  EXPECT_TRUE(sameFiles(folderEntries(dir.path()), before));
  ASSERT_EQ(runOb4console(radii).exitCode, 0);
  EXPECT_NE(readFile(tree), before.at("tree.txt"));
  Tree measured;
  EXPECT_TRUE(measured.load(tree.c_str()));
  EXPECT_EQ(measured.nodeCount(), 44u);
}

TEST_F(OutputFilesTest, ALibraryThatCallsExitFailsTheWrite) {
  // libjpeg's default error handler ends the process with exit(1) when its write fails; the
  // run ends as a failed write instead, with libjpeg's message. 1024 x 1024 noise makes a
  // JPEG file of some 800 KiB.
  std::mt19937 random(3);
  std::vector<uint8_t> slice(1024 * 1024);
  for (uint8_t& v : slice)
    v = static_cast<uint8_t>(random());
  writeVolume<uint8_t>(inputs.file("slice.nii"), {1024, 1024, 1}, slice);
  const std::string output = dir.file("out.jpg");
  ASSERT_EQ(invert("slice.nii", output).exitCode, 0);
  const Snapshot before = folderEntries(dir.path());

  const Ob4Result r = invert("slice.nii", output, fullDisk(100 * 1024));
  EXPECT_EQ(r.exitCode, 9);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Output file write error --- out of disk space?\nAborting: Cannot save image to " +
                output + "\n" + kFailed);
  EXPECT_TRUE(sameFiles(folderEntries(dir.path()), before));
}

TEST_F(OutputFilesTest, FileSizeLimitFailsTheWriteNotTheRun) {
  // The limit is set by a shell, which leaves SIGXFSZ at its default: the program's own
  // handling shows. 512 bytes are less than either result.
  const struct Case {
    std::string output;
    std::vector<std::string> run;
    std::string failure;
  } cases[] = {
      {dir.file("image.nii"),
       {"-i", inputs.file("a.nii"), "-a", "Inversion"},
       "Aborting: Cannot save image to "},
      {dir.file("tree.txt"),
       {"-i", inputs.file("line.nii"), "-a", "TreeFromSkeleton"},
       "Aborting: Cannot save tree to "},
  };
  Ob4Conditions shell;
  shell.program = "/bin/sh";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    std::vector<std::string> arguments = c.run;
    arguments.insert(arguments.end(), {"-o", c.output});
    ASSERT_EQ(runOb4console(arguments).exitCode, 0);
    const Snapshot before = folderEntries(dir.path());

    std::vector<std::string> limited = {"-c", "ulimit -f 1; exec \"$0\" \"$@\"", ob4consolePath()};
    limited.insert(limited.end(), arguments.begin(), arguments.end());
    const Ob4Result r = runOb4console(limited, shell);
    EXPECT_EQ(r.exitCode, 9);
    // After the writer's own complaint, if any.
    const std::string last = c.failure + c.output + "\n" + kFailed;
    EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), last.size())), last) << r.err;
    EXPECT_TRUE(sameFiles(folderEntries(dir.path()), before));
  }
}

TEST_F(OutputFilesTest, ResultsThroughALinkReplaceItsTarget) {
  fs::create_directory(dir.file("results"));
  fs::create_symlink("results/image.nii", dir.file("image.nii"));
  fs::create_symlink("results/tree.txt", dir.file("tree.txt"));

  // A dangling link: the target is created.
  ASSERT_EQ(invert("b.nii", dir.file("image.nii")).exitCode, 0);
  ASSERT_EQ(trace(dir.file("tree.txt")).exitCode, 0);
  EXPECT_EQ(readVolume(dir.file("results/image.nii")).voxels, inverted(noise(2)));
  const Snapshot links = {{"image.nii", "-> results/image.nii"},
                          {"results", "<folder>"},
                          {"tree.txt", "-> results/tree.txt"}};
  EXPECT_TRUE(sameFiles(folderEntries(dir.path()), links));

  // A failure leaves link and target alone.
  const Snapshot before = folderEntries(dir.file("results"));
  EXPECT_EQ(invert("a.nii", dir.file("image.nii"), fullDisk(16 * 1024)).exitCode, 9);
  EXPECT_EQ(trace(dir.file("tree.txt"), fullDisk(256)).exitCode, 9);
  EXPECT_TRUE(sameFiles(folderEntries(dir.file("results")), before));
  EXPECT_TRUE(sameFiles(folderEntries(dir.path()), links));

  // A link to an existing file: the file is replaced.
  ASSERT_EQ(invert("a.nii", dir.file("image.nii")).exitCode, 0);
  EXPECT_EQ(readVolume(dir.file("results/image.nii")).voxels, inverted(noise(1)));
  EXPECT_TRUE(sameFiles(folderEntries(dir.path()), links));
}

TEST_F(OutputFilesTest, ALinkGetsTheResultInTheFormatOfTheNameGiven) {
  // The result replaces the link's target whatever the target's name, and reads back by the
  // link's name. A header through a link holds its voxels, since a reader would look for its
  // voxel file beside the link; a pair, whose second file a reader looks for there too, is
  // refused.
  const struct Case {
    std::string link;
    std::string target;
    bool written;
  } cases[] = {
      {"x.mhd", "plain.dat", true},         {"x.nhdr", "t%d.dat", true},
      {"x.nii", "results/plain.dat", true}, {"x.mhd", "results/x.mhd", true},
      {"x.hdr", "results/x.hdr", false},    {"x.spr", "plain.dat", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link + " -> " + c.target);
    TempDir top;
    fs::create_directory(top.file("results"));
    fs::create_symlink(c.target, top.file(c.link));
    const std::string output = top.file(c.link);
    const Ob4Result r = invert("a.nii", output);
    EXPECT_EQ(fs::read_symlink(output), c.target);
    if (!c.written) {
      EXPECT_EQ(r.exitCode, 9);
      EXPECT_EQ(r.out, output + " is a symbolic link, and its format writes more than one file: "
                                "the image is not written through a link.\n");
      EXPECT_EQ(r.err, "Aborting: Cannot save image to " + output + "\n" + kFailed);
      EXPECT_EQ(allNames(top.path()), (std::vector<std::string>{"results", c.link}));
      continue;
    }
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    std::vector<std::string> names = {"results", c.link, c.target};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(allNames(top.path()), names);
    EXPECT_EQ(loaded(output), inverted(noise(1)));
  }
}

TEST_F(OutputFilesTest, NiftiNamesWhoseStemEndsAsANiftiNameAreWrittenUnderThem) {
  // ITK's NIfTI writer took such a stem apart again: it wrote y.nii for y.nii.nii. A pair
  // reads back by either of its names.
  const struct Case {
    std::string name;
    std::vector<std::string> files;
  } cases[] = {
      {"y.nii.nii", {"y.nii.nii"}},
      {"y.nii.gz.nii", {"y.nii.gz.nii"}},
      {"y.hdr.nii", {"y.hdr.nii"}},
      {"y.img.nii", {"y.img.nii"}},
      {"y.nii.nii.gz", {"y.nii.nii.gz"}},
      {"y.nii.hdr", {"y.nii.hdr", "y.nii.img"}},
      {"y.hdr.hdr", {"y.hdr.hdr", "y.hdr.img"}},
      {"y.nii.img", {"y.nii.hdr", "y.nii.img"}},
      {"y.hdr.img.gz", {"y.hdr.hdr.gz", "y.hdr.img.gz"}},
      {"y.img.hdr.gz", {"y.img.hdr.gz", "y.img.img.gz"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    const Ob4Result r = invert("a.nii", folder.file(c.name));
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(allNames(folder.path()), c.files);
    for (const std::string& file : c.files)
      EXPECT_EQ(loaded(folder.file(file)), inverted(noise(1))) << file;
  }
}

TEST_F(OutputFilesTest, StimulateHeadersNameTheirDataFileAsTheReaderReadsIt) {
  // ITK's reader drops the blanks after the colon, reads 254 characters of a line, takes a
  // `\` for a folder separator and takes a line for the first field whose name it holds
  // (stimFileName comes late). Where the line cannot hold the data file's name, the header
  // goes without it, and readers take the .sdt of the header's own name.
  const struct Case {
    std::string name;
    bool named; // the header holds the stimFileName line
  } cases[] = {
      {"plain.spr", true},
      {"mapConf.spr", true}, // a field the reader looks for after stimFileName
      {std::string(236, 'L') + ".spr", true},
      {std::string(237, 'L') + ".spr", false},
      {" lead.spr", false},
      {"~x.spr", false}, // the reader would look for a user x.sdt's home folder
      {"dim.spr", false},
      {"original.spr", false},
      {"x\\y.spr", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    const std::string header = folder.file(c.name);
    const std::string data = c.name.substr(0, c.name.size() - 4) + ".sdt";
    const Ob4Result r = invert("a.nii", header);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    std::vector<std::string> names = {c.name, data};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(allNames(folder.path()), names);
    const std::string text = readFile(header);
    EXPECT_EQ(text.find("stimFileName") != std::string::npos, c.named) << text;
    if (c.named) {
      EXPECT_NE(text.find("\nstimFileName: " + data + "\n"), std::string::npos) << text;
    }
    EXPECT_EQ(readStimulateAsBytes(header), inverted(noise(1)));
  }

  // ITK's reader tries the header's whole name with .sdt first: such a file beside the output
  // would be read in its place.
  TempDir folder;
  const std::string header = folder.file(" lead.spr");
  writeFile(header + ".sdt", "another file");
  const Ob4Result r = invert("a.nii", header);
  EXPECT_EQ(r.exitCode, 9);
  EXPECT_EQ(r.out, "The header of " + header +
                       " cannot name its data file  lead.sdt, and readers "
                       "would take " +
                       header + ".sdt beside it instead; the image is not written.\n");
  EXPECT_EQ(r.err, "Aborting: Cannot save image to " + header + "\n" + kFailed);
  EXPECT_TRUE(sameFiles(folderEntries(folder.path()), Snapshot{{" lead.spr.sdt", "another file"}}));
}

TEST_F(OutputFilesTest, ReplacedFileKeepsItsModeAndNewFileGetsTheUmasks) {
  Ob4Conditions privateFiles;
  privateFiles.umask = 077;
  ASSERT_EQ(invert("a.nii", dir.file("new.nii"), privateFiles).exitCode, 0);
  EXPECT_EQ(permissionBits(dir.file("new.nii")), 0600u);

  ASSERT_EQ(invert("a.nii", dir.file("kept.nii")).exitCode, 0);
  ::chmod(dir.file("kept.nii").c_str(), 0604);
  ASSERT_EQ(invert("b.nii", dir.file("kept.nii"), privateFiles).exitCode, 0);
  EXPECT_EQ(permissionBits(dir.file("kept.nii")), 0604u);
  EXPECT_EQ(readVolume(dir.file("kept.nii")).voxels, inverted(noise(2)));
}

TEST_F(OutputFilesTest, CompressedNiftiBesideAnUncompressedOneIsWrittenAndChecked) {
  ASSERT_EQ(invert("b.nii", dir.file("x.nii")).exitCode, 0);
  const std::string sibling = readFile(dir.file("x.nii"));
  Ob4Result r = invert("a.nii", dir.file("x.nii.gz"));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(readFile(dir.file("x.nii")), sibling);
  // Read where no sibling can stand in for it.
  TempDir alone;
  fs::copy_file(dir.file("x.nii.gz"), alone.file("x.nii.gz"));
  EXPECT_EQ(readVolume(alone.file("x.nii.gz")).voxels, inverted(noise(1)));
}

TEST_F(OutputFilesTest, StimulateFilesAreWrittenWithTheirFinalNames) {
  Ob4Result r = invert("a.nii", dir.file("out.spr"));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const Snapshot files = folderEntries(dir.path());
  ASSERT_EQ(files.size(), 2u);
  const std::vector<uint8_t> voxels = inverted(noise(1));
  EXPECT_EQ(files.at("out.sdt"), std::string(voxels.begin(), voxels.end()));
  // By its name alone, which readers take beside the header from wherever they run.
  EXPECT_NE(files.at("out.spr").find("\nstimFileName: out.sdt\n"), std::string::npos)
      << files.at("out.spr");
}

TEST_F(OutputFilesTest, NamesAFormatWouldReadOtherwiseGiveOneReadableResult) {
  // A MetaImage or NRRD header names its voxel file after itself; where the reader would take
  // that name for a file-number pattern or a list, or it would break the header, the voxels
  // go inside the header file. The program reads every result back.
  const struct Case {
    std::string folder; // of the output, inside the test's folder
    std::string name;
    std::vector<std::string> files;
  } cases[] = {
      {"", "o%d.mhd", {"o%d.mhd"}},
      {"", "o%s.mhd", {"o%s.mhd"}},
      {"a%d", "o.mhd", {"o.mhd"}},
      {"", "o\\1.mhd", {"o\\1.mhd"}},
      {"", "LIST.mhd", {"LIST.mhd"}},
      {"", " o.mhd", {" o.mhd"}},
      {"", "o\nx.mhd", {"o\nx.mhd"}},
      {"", "o%d.nhdr", {"o%d.nhdr"}},
      {"", "LIST.nhdr", {"LIST.nhdr"}},
      {"", "o\nx.nhdr", {"o\nx.nhdr"}},
      // Names read as they are keep the header and its voxel file.
      {"", "o#1.nhdr", {"o#1.nhdr", "o#1.raw"}},
      {"", "o 1 2 1.mhd", {"o 1 2 1.mhd", "o 1 2 1.raw"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder + "/" + c.name);
    TempDir top;
    const std::string folder = c.folder.empty() ? top.path() : top.file(c.folder);
    fs::create_directories(folder);
    const std::string output = folder + "/" + c.name;
    const Ob4Result r = invert("a.nii", output);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    std::vector<std::string> files;
    for (const auto& entry : folderEntries(folder))
      files.push_back(entry.first);
    EXPECT_EQ(files, c.files);
    TempDir back;
    ASSERT_EQ(
        runOb4console({"-i", output, "-o", back.file("back.nii"), "-a", "Inversion"}).exitCode, 0);
    EXPECT_EQ(readVolume(back.file("back.nii")).voxels, noise(1));
  }

  // Stimulate, which ITK cannot read in 8 bits: its data file named as ITK's writer names it,
  // and a header that no name breaks.
  for (const char* name : {"o.SPR", "o\nx.spr"}) {
    SCOPED_TRACE(name);
    TempDir folder;
    const std::string header = folder.file(name);
    const std::string data = header.substr(0, header.size() - 4) + ".sdt";
    ASSERT_EQ(invert("a.nii", header).exitCode, 0);
    const std::vector<uint8_t> voxels = inverted(noise(1));
    EXPECT_EQ(readFile(data), std::string(voxels.begin(), voxels.end()));
    EXPECT_EQ(folderEntries(folder.path()).size(), 2u);
    std::istringstream lines(readFile(header));
    for (std::string line; std::getline(lines, line);)
      EXPECT_NE(line.find(": "), std::string::npos) << line;
  }
}

TEST_F(OutputFilesTest, MessagesNameTheOutputNotTheStagingFolder) {
  // ITK's errors and the libraries' own lines name the output as given. HDF5 prints its
  // error stack and then aborts.
  const struct Case {
    const char* name;
    long long fileSizeLimit;
    std::string namedBy; // text before the output's name in a message
  } cases[] = {
      {"X.NII", -1, "Bad Nifti file name: "}, // ITK's NIfTI writer refuses the letter case
      {"o.tif", 16 * 1024, "TIFFSetField: "},
      {"o.h5", 16 * 1024, "filename = '"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    const std::string output = folder.file(c.name);
    const Ob4Result r = invert("a.nii", output, fullDisk(c.fileSizeLimit));
    EXPECT_EQ(r.exitCode, 9);
    const std::string messages = r.out + r.err;
    EXPECT_NE(messages.find(c.namedBy + output), std::string::npos) << messages;
    EXPECT_EQ(messages.find(".ob4console-"), std::string::npos) << messages;
    EXPECT_TRUE(sameFiles(folderEntries(folder.path()), Snapshot()));
  }
}

TEST_F(OutputFilesTest, HeldMessagesComeOutWholeUnderAFileSizeLimit) {
  // What the libraries print during a write is held back until the staging folder's name
  // can be replaced; the limit that fails the write must not cut it. HDF5's error stack for
  // a MINC file is some 18 KiB. The streams go to a pipe, which the limit does not reach.
  for (const long long limit : {0LL, 8192LL}) {
    SCOPED_TRACE(limit);
    TempDir folder;
    const std::string output = folder.file("o.mnc");
    Ob4Conditions conditions = fullDisk(limit);
    conditions.mergedStreams = true;
    const Ob4Result r = invert("a.nii", output, conditions);
    EXPECT_EQ(r.exitCode, 9);
    EXPECT_GT(r.out.size(), static_cast<size_t>(limit));
    // The held text ends with ITK's own last line, whole, before the program's lines.
    const std::string last = "Could not open file \"" + output +
                             "\".\nAborting: Cannot save image to " + output + "\n" + kFailed;
    ASSERT_GE(r.out.size(), last.size());
    EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last) << r.out;
    EXPECT_EQ(r.out.find(".ob4console-"), std::string::npos) << r.out;
    EXPECT_TRUE(sameFiles(folderEntries(folder.path()), Snapshot()));
  }
}

TEST_F(OutputFilesTest, OneSliceIsWrittenToEverySingleSliceFormat) {
  const std::vector<uint8_t> plane = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110};
  writeVolume<uint8_t>(inputs.file("plane.nii"), {4, 3, 1}, plane);
  for (const char* name : {"o.png", "o.bmp", "o.jpg"}) {
    SCOPED_TRACE(name);
    const Ob4Result r = invert("plane.nii", dir.file(name));
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const ReadVolume back = readVolume(dir.file(name));
    EXPECT_EQ(back.size, (Size3{4, 3, 1}));
    if (std::string(name) != "o.jpg") { // lossy
      EXPECT_EQ(back.voxels, inverted(plane));
    }
  }
}

TEST_F(OutputFilesTest, NoWrittenFileNamesTheTemporaryFolder) {
  for (const char* name : {"o.nii", "o.hdr", "o.mha", "o.mhd", "o.nhdr", "o.nrrd", "o.vtk", "o.tif",
                           "o.gipl", "o.spr", "o.mrc", "o.pic", "o.h5", "o.mnc"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(invert("a.nii", dir.file(name)).exitCode, 0);
  }
  for (const auto& [name, content] : folderEntries(dir.path()))
    EXPECT_EQ(content.find(".ob4console-"), std::string::npos) << name;
}

TEST_F(OutputFilesTest, OutputIntoAMissingFolderFails) {
  Ob4Result r = invert("a.nii", dir.file("missing/out.nii"));
  EXPECT_EQ(r.exitCode, 9);
  EXPECT_NE(r.out.find("No such file or directory"), std::string::npos) << r.out;
  EXPECT_TRUE(sameFiles(folderEntries(dir.path()), Snapshot()));
}
