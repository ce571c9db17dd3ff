/*
 * Checks the tree file writer and reader: the exact text of format 0 (internal) and format 1
 * (simple), six-digit numbers, round trips and free layout of tokens. A table of malformed files
 * must fail without touching the tree, and writes that cannot finish must fail. The fixture gives
 * each test its own temporary directory. Tests that need resource limits run the call in a child
 * process through EXPECT_EXIT and read its exit code.
 */
#include "TreeTestTrees.h"
#include "fixtures/TempDir.h"
#include "tree/Tree.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Wraps TempDir and the file helpers so that tests name files by leaf name.
class TreeFormats : public ::testing::Test {
protected:
  std::string path(const std::string& name) const { return dir.file(name); }
  std::string write(const std::string& name, const std::string& content) const {
    const std::string p = path(name);
    writeFile(p, content);
    return p;
  }
  static std::string read(const std::string& p) { return readFile(p); }
  static bool exists(const std::string& p) { return fileExists(p); }

  TempDir dir;
};

// Two nodes, both tips, one branch; repaired.
Tree twoNodeTree() {
  Tree tree = makeTree({{0, 0, 0}, {1.5, 0, 0}}, {{0, 1}});
  // The repair sets both tip counts to 1, as the files below show.
  tree.correctConnectivity(1e-6);
  return tree;
}

// The short-branch Y: a joint at node 1.
Tree shortY() {
  Tree tree = makeTree({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {2, 1, 0}, {3, 1, 0}},
                       {{0, 1}, {1, 2, 3}, {1, 4, 5}});
  tree.correctConnectivity(1e-6);
  return tree;
}

TEST_F(TreeFormats, InternalFormatIsExact) {
  const std::string file = path("two.tree");
  ASSERT_TRUE(twoNodeTree().save(file.c_str(), 0));
  // Internal text: the marker, the node count, one tab-indented line of x y z count radius per
  // node, the branch count, then for each branch its entry count followed by its node indices.
  EXPECT_EQ(read(file), "@TreeSkeleton2014_Internal\n"
                        "@NumberOfAllNodes 2\n"
                        "\t0 0 0 1 0\n"
                        "\t1.5 0 0 1 0\n"
                        "@NumberOfBranches 1\n"
                        "\t2 0 1\n");
}

TEST_F(TreeFormats, SimpleFormatIsExact) {
  const std::string file = path("two.tree");
  ASSERT_TRUE(twoNodeTree().save(file.c_str(), 1));
  // Simple text: the marker, the branch count, then for each branch its node count and full node
  // lines. There are no indices, so each branch writes the values of its own nodes.
  EXPECT_EQ(read(file), "@TreeSkeleton2014_Simple\n"
                        "@NumberOfBranches 1\n"
                        "@NumberOfNodes 2\n"
                        "\t0 0 0 1 0\n"
                        "\t1.5 0 0 1 0\n");
}

TEST_F(TreeFormats, NumbersHaveSixSignificantDigits) {
  // Six significant digits: 123.456789 prints as 123.457, 1234567 as 1.23457e+06 and 100.0001 as
  // 100, and -0 keeps its sign.
  Tree tree = makeTree({{123.456789, 1234567, 0.00001}, {-0.0, 100.0001, 12.5}}, {{0, 1}});
  tree.nodes[0].connections = 3;
  // The radius 0.1 is stored as a float yet prints as 0.1 at six digits.
  tree.setRadius(0, 0.1);
  tree.setRadius(1, 2.5e-7);
  const std::string file = path("numbers.tree");
  ASSERT_TRUE(tree.save(file.c_str(), 0));
  EXPECT_EQ(read(file), "@TreeSkeleton2014_Internal\n"
                        "@NumberOfAllNodes 2\n"
                        "\t123.457 1.23457e+06 1e-05 3 0.1\n"
                        "\t-0 100 12.5 0 2.5e-07\n"
                        "@NumberOfBranches 1\n"
                        "\t2 0 1\n");
}

// The reader refuses zero nodes, as the bad file of that name also shows.
TEST_F(TreeFormats, EmptyTreeIsWrittenButDoesNotLoad) {
  const std::string file = path("empty.tree");
  ASSERT_TRUE(Tree().save(file.c_str(), 0));
  EXPECT_EQ(read(file), "@TreeSkeleton2014_Internal\n"
                        "@NumberOfAllNodes 0\n"
                        "@NumberOfBranches 0\n");
  Tree tree;
  EXPECT_FALSE(tree.load(file.c_str()));
}

TEST_F(TreeFormats, UnknownFormatWritesAnEmptyFile) {
  const std::string file = write("other.tree", "old content");
  // Format 2 still returns true, and the old content is replaced by nothing.
  ASSERT_TRUE(twoNodeTree().save(file.c_str(), 2));
  EXPECT_TRUE(exists(file));
  EXPECT_EQ(read(file), "");
}

TEST_F(TreeFormats, TokensMaySpreadOverLinesInAnyWay) {
  // Any white space, including \r and blank lines, separates tokens, and text after the last value
  // is ignored.
  const std::vector<std::string> layouts = {
      "@TreeSkeleton2014_Internal @NumberOfAllNodes 2 0 0 0 7 0 1.5 0 0 7 0 "
      "@NumberOfBranches 1 2 0 1",
      "\n\n@TreeSkeleton2014_Internal\n\n@NumberOfAllNodes\n2\n\t0\t0 0\r\n7 0\n\n1.5 0 0 7 "
      "0\n@NumberOfBranches 1\n2\n0\n1\n\n",
      "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 2\n\t0 0 0 1 0\n\t1.5 0 0 1 0\n"
      "@NumberOfBranches 1\n\t2 0 1\nanything after the last value",
  };
  for (const std::string& text : layouts) {
    Tree tree;
    ASSERT_TRUE(tree.load(write("layout.tree", text).c_str())) << text;
    EXPECT_EQ(xsOf(tree), (std::vector<double>{0, 1.5}));
    EXPECT_EQ(countsOf(tree), (std::vector<std::uint32_t>{1, 1})) << "counts are recomputed";
    EXPECT_EQ(entriesOf(tree), (std::vector<Entries>{{0, 1}}));
  }
}

TEST_F(TreeFormats, InternalRoundTripKeepsTheBranchForm) {
  // Internal files store indices, so both the short and the long form come back exactly.
  for (bool longForm : {false, true}) {
    Tree tree = shortY();
    if (longForm) {
      ASSERT_TRUE(tree.rebuildTreeLongBranches());
    }
    const std::string file = path("y.tree");
    ASSERT_TRUE(tree.save(file.c_str(), 0));
    Tree back;
    ASSERT_TRUE(back.load(file.c_str()));
    EXPECT_EQ(entriesOf(back), entriesOf(tree));
    EXPECT_EQ(xsOf(back), xsOf(tree));
    EXPECT_EQ(countsOf(back), countsOf(tree));
  }
}

TEST_F(TreeFormats, SimpleRoundTripJoinsThroughJoints) {
  const std::string file = path("y.tree");
  // Simple files hold no indices, so joints come back only through merging on reading. {0, 1} and
  // {1, 2, 3} join through node 1, {1, 4, 5} hangs from it, and node 1 ends with count 3.
  ASSERT_TRUE(shortY().save(file.c_str(), 1));
  Tree back;
  ASSERT_TRUE(back.load(file.c_str()));
  EXPECT_EQ(back.nodeCount(), 6u);
  EXPECT_EQ(entriesOf(back), (std::vector<Entries>{{0, 1, 2, 3}, {1, 4, 5}}));
  EXPECT_EQ(countsOf(back), (std::vector<std::uint32_t>{1, 3, 2, 1, 2, 1}));
}

TEST_F(TreeFormats, SimpleFormatSharesRepeatedEndNodes) {
  const std::string text = "@TreeSkeleton2014_Simple\n@NumberOfBranches 3\n"
                           "@NumberOfNodes 2\n\t0 0 0 1 1\n\t1 0 0 1 2\n"
                           "@NumberOfNodes 2\n\t1 0 0 1 3\n\t2 0 0 1 4\n"
                           "@NumberOfNodes 2\n\t1 0 0 1 5\n\t1 1 0 1 6\n";
  Tree tree;
  ASSERT_TRUE(tree.load(write("simple.tree", text).c_str()));
  EXPECT_EQ(xsOf(tree), (std::vector<double>{0, 1, 2, 1}));
  EXPECT_EQ(countsOf(tree), (std::vector<std::uint32_t>{1, 3, 1, 1}));
  // The copies of point (1, 0, 0) merge into node 1, which keeps radius 2 from the first of them.
  EXPECT_EQ(tree.node(1).radius, 2);
  // The second branch joined the first while only two ends met at the shared point.
  EXPECT_EQ(entriesOf(tree), (std::vector<Entries>{{0, 1, 2}, {1, 3}}));
}

// 100.0001 and 100.0002 are 1e-4 apart, beyond the 1e-6 tolerance, so the repair keeps four nodes.
// Both print as 100, so on reading they coincide, merge into node 0 and join the two branches into
// {1, 0, 2}.
TEST_F(TreeFormats, ValuesEqualAsWrittenMergeOnReading) {
  Tree tree =
      makeTree({{100.0001, 0, 0}, {5, 0, 0}, {100.0002, 0, 0}, {5, 5, 0}}, {{0, 1}, {2, 3}});
  ASSERT_TRUE(tree.correctConnectivity(1e-6));
  ASSERT_EQ(tree.nodeCount(), 4u);
  const std::string file = path("close.tree");
  ASSERT_TRUE(tree.save(file.c_str(), 0));
  Tree back;
  ASSERT_TRUE(back.load(file.c_str()));
  EXPECT_EQ(back.nodeCount(), 3u);
  EXPECT_EQ(entriesOf(back), (std::vector<Entries>{{1, 0, 2}}));
}

struct BadFile {
  std::string name;
  std::string text;
};

// A valid two-node block that many of the bad files build on.
const char nodes2[] = "@NumberOfAllNodes 2\n\t0 0 0 1 0\n\t1 0 0 1 0\n";

// Each text must fail to load: bad markers or keywords, zero or negative counts, indices out of
// range, values beyond 32 bits or beyond double or float range, truncation, announced counts far
// above what follows, and number forms the reader rejects.
const std::vector<BadFile> badFiles = {
    {"empty file", ""},
    {"unknown marker", "@TreeSkeleton2013_Internal\n"},
    {"marker in other case", "@treeskeleton2014_internal\n"},
    {"missing node keyword", std::string("@TreeSkeleton2014_Internal\n2\n")},
    {"misspelt branch keyword",
     std::string("@TreeSkeleton2014_Internal\n") + nodes2 + "@NumberOfBranch 1\n\t2 0 1\n"},
    {"zero nodes", "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 0\n@NumberOfBranches 0\n"},
    {"negative nodes", "@TreeSkeleton2014_Internal\n@NumberOfAllNodes -2\n"},
    {"zero branches",
     std::string("@TreeSkeleton2014_Internal\n") + nodes2 + "@NumberOfBranches 0\n"},
    {"zero entries",
     std::string("@TreeSkeleton2014_Internal\n") + nodes2 + "@NumberOfBranches 1\n\t0\n"},
    {"negative entries",
     std::string("@TreeSkeleton2014_Internal\n") + nodes2 + "@NumberOfBranches 1\n\t-2 0 1\n"},
    {"index equal to the node count",
     std::string("@TreeSkeleton2014_Internal\n") + nodes2 + "@NumberOfBranches 1\n\t2 0 2\n"},
    {"index beyond 32 bits", std::string("@TreeSkeleton2014_Internal\n") + nodes2 +
                                 "@NumberOfBranches 1\n\t2 0 4294967296\n"},
    {"node count beyond 32 bits", "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 4294967298\n"
                                  "\t0 0 0 1 0\n\t1 0 0 1 0\n@NumberOfBranches 1\n\t2 0 1\n"},
    {"node count beyond a signed 32-bit value",
     "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 2147483648\n"},
    {"branch count beyond 32 bits", std::string("@TreeSkeleton2014_Internal\n") + nodes2 +
                                        "@NumberOfBranches 4294967297\n\t2 0 1\n"},
    {"connection count beyond 32 bits",
     "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 1\n\t0 0 0 4294967296 0\n"
     "@NumberOfBranches 1\n\t1 0\n"},
    {"truncated inside the nodes",
     "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 2\n\t0 0 0 1 0\n\t1 0 0"},
    {"truncated inside a branch",
     std::string("@TreeSkeleton2014_Internal\n") + nodes2 + "@NumberOfBranches 2\n\t2 0 1\n\t2 0"},
    {"10^9 nodes announced, three given",
     "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 1000000000\n"
     "\t0 0 0 1 0\n\t1 0 0 1 0\n\t2 0 0 1 0\n@NumberOfBranches 1\n\t2 0 1\n"},
    {"10^9 branches announced, one given", std::string("@TreeSkeleton2014_Internal\n") + nodes2 +
                                               "@NumberOfBranches 1000000000\n\t2 0 1\n"},
    {"10^9 entries announced, two given", std::string("@TreeSkeleton2014_Internal\n") + nodes2 +
                                              "@NumberOfBranches 1\n\t1000000000 0 1\n"},
    {"letters after a number", "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 1\n\t1.5abc 0 0 1 "
                               "0\n@NumberOfBranches 1\n\t1 0\n"},
    {"not a number", "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 1\n\tnan 0 0 1 0\n"
                     "@NumberOfBranches 1\n\t1 0\n"},
    {"infinity", "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 1\n\t0 inf 0 1 0\n"
                 "@NumberOfBranches 1\n\t1 0\n"},
    {"hexadecimal", "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 1\n\t0 0 0x10 1 0\n"
                    "@NumberOfBranches 1\n\t1 0\n"},
    {"coordinate beyond double",
     "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 1\n\t1e400 0 0 1 0\n"
     "@NumberOfBranches 1\n\t1 0\n"},
    {"radius beyond float", "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 1\n\t0 0 0 1 1e39\n"
                            "@NumberOfBranches 1\n\t1 0\n"},
    {"fractional count", "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 1.0\n\t0 0 0 1 0\n"
                         "@NumberOfBranches 1\n\t1 0\n"},
    {"negative connection count", "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 1\n\t0 0 0 -1 0\n"
                                  "@NumberOfBranches 1\n\t1 0\n"},
    {"simple: zero branches", "@TreeSkeleton2014_Simple\n@NumberOfBranches 0\n"},
    {"simple: missing node keyword",
     "@TreeSkeleton2014_Simple\n@NumberOfBranches 1\n2\n\t0 0 0 1 0\n\t1 0 0 1 0\n"},
    {"simple: zero nodes", "@TreeSkeleton2014_Simple\n@NumberOfBranches 1\n@NumberOfNodes 0\n"},
    {"simple: truncated", "@TreeSkeleton2014_Simple\n@NumberOfBranches 2\n@NumberOfNodes 2\n"
                          "\t0 0 0 1 0\n\t1 0 0 1 0\n@NumberOfNodes 2\n\t1 0 0 1 0\n"},
    {"simple: 10^9 nodes announced", "@TreeSkeleton2014_Simple\n@NumberOfBranches 1\n"
                                     "@NumberOfNodes 1000000000\n\t0 0 0 1 0\n\t1 0 0 1 0\n"},
};

TEST_F(TreeFormats, BadFilesFailAndLeaveTheTreeUnchanged) {
  const Tree original = shortY();
  for (const BadFile& bad : badFiles) {
    Tree tree = original;
    // Each load goes into a copy of shortY whose entries and positions must be unchanged
    // afterwards, so a failing load leaves the old tree as it was.
    EXPECT_FALSE(tree.load(write("bad.tree", bad.text).c_str())) << bad.name;
    EXPECT_EQ(entriesOf(tree), entriesOf(original)) << bad.name;
    EXPECT_EQ(xsOf(tree), xsOf(original)) << bad.name;
  }
  Tree tree;
  EXPECT_FALSE(tree.load(path("missing.tree").c_str()));
  // Neither a missing file nor a directory loads.
  EXPECT_FALSE(tree.load(dir.path().c_str())) << "a directory";
}

TEST_F(TreeFormats, AcceptedNumberForms) {
  // Accepted here: a leading plus, a leading or trailing point, E or e exponents with a sign, and
  // -0. Hexadecimal, nan and inf appear among the bad files instead.
  const std::string text = "@TreeSkeleton2014_Internal\n@NumberOfAllNodes +2\n"
                           "\t+1.5 -.5 2. 1 1E2\n\t3e-1 1.25e+1 -0 +7 0\n"
                           "@NumberOfBranches 1\n\t2 0 1\n";
  Tree tree;
  ASSERT_TRUE(tree.load(write("forms.tree", text).c_str()));
  EXPECT_EQ(tree.node(0).x, 1.5);
  EXPECT_EQ(tree.node(0).y, -0.5);
  EXPECT_EQ(tree.node(0).z, 2);
  EXPECT_EQ(tree.node(0).radius, 100);
  EXPECT_EQ(tree.node(1).x, 0.3);
  EXPECT_EQ(tree.node(1).y, 12.5);
}

// Exit codes of the child processes below: 0 when the call returned false.
[[noreturn]] void loadWithLittleMemory(const std::string& file) {
  // The child gets 256 MiB of address space. _Exit leaves without running destructors or atexit
  // handlers, so the exit code alone reports the result.
  const rlimit limit{256u << 20, 256u << 20};
  setrlimit(RLIMIT_AS, &limit);
  Tree tree;
  std::_Exit(tree.load(file.c_str()) ? 1 : 0);
}

[[noreturn]] void saveWithFileSizeLimit(const std::string& file) {
  // SIGXFSZ is ignored so that a write past the 64-byte limit fails with an error instead of
  // killing the child.
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{64, 64};
  setrlimit(RLIMIT_FSIZE, &limit);
  std::_Exit(shortY().save(file.c_str(), 0) ? 1 : 0);
}

// An announced count is never allocated: under a small address-space limit the file
// still just fails to load.
TEST_F(TreeFormats, AnnouncedCountsAreNotAllocated) {
  const std::string file =
      write("huge.tree", "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 2000000000\n"
                         "\t0 0 0 1 0\n\t1 0 0 1 0\n\t2 0 0 1 0\n");
  // EXPECT_EXIT runs the load in a child process, so the limit never reaches the test process.
  EXPECT_EXIT(loadWithLittleMemory(file), ::testing::ExitedWithCode(0), "");
}

TEST_F(TreeFormats, SaveToAMissingDirectoryFails) {
  // A missing parent directory and a path that is itself a directory both fail.
  EXPECT_FALSE(twoNodeTree().save(dir.file("missing/two.tree").c_str(), 0));
  EXPECT_FALSE(twoNodeTree().save(dir.path().c_str(), 0));
}

TEST_F(TreeFormats, SaveToAFullDeviceFails) {
  if (!exists("/dev/full"))
    GTEST_SKIP() << "no /dev/full";
  // /dev/full accepts the open, but every write to it fails for lack of space.
  EXPECT_FALSE(twoNodeTree().save("/dev/full", 0));
  EXPECT_TRUE(exists("/dev/full")) << "a device is never removed";
}

// A file that cannot be written whole is removed: here the file size limit stops the
// writer after a few bytes.
TEST_F(TreeFormats, PartlyWrittenFileIsRemoved) {
  // The path first holds old content, so its absence afterwards shows that the failed save removed
  // the file rather than leaving it truncated or restoring it.
  const std::string file = write("partial.tree", "old content");
  EXPECT_EXIT(saveWithFileSizeLimit(file), ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(exists(file));
}

} // namespace

// The reader gives up on a file as soon as its first token cannot be a marker,
// and only then: white space of any length before the marker still reads.
TEST_F(TreeFormats, ReadingStopsOnlyWhenTheFirstTokenCannotBeAMarker) {
  const std::string internal = "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 2\n\t0 0 0 1 0\n"
                               "\t1.5 0 0 1 0\n@NumberOfBranches 1\n\t2 0 1\n";
  Tree tree;
  EXPECT_TRUE(tree.load(write("spaced.txt", std::string(200000, ' ') + "\n" + internal).c_str()));
  EXPECT_EQ(tree.nodes.size(), 2u);
  // Refused texts: 200000 letters, the marker with an extra s (substr(26) drops the 26-character
  // marker), and the marker's prefix followed by 200000 underscores.
  for (const std::string& refused :
       {std::string(200000, 'x'), "@TreeSkeleton2014_Internals" + internal.substr(26),
        "@TreeSkeleton2014" + std::string(200000, '_')}) {
    Tree other;
    EXPECT_FALSE(other.load(write("refused.txt", refused).c_str())) << refused.substr(0, 40);
  }
  Tree device;
  EXPECT_FALSE(device.load("/dev/zero")); // would read for ever without the early stop
}
