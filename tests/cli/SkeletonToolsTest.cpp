// The skeleton and tree-extraction tools run by the built program: the files they
// write, their verbose lines and their failures.

#include "fixtures/Ob4Run.h"
#include "fixtures/TempDir.h"
#include "fixtures/TestImages.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using Voxel = std::array<unsigned, 3>;

// Zero-filled volume with each listed voxel set to value, at index (z * ny + y) * nx + x. For
// example, (2, 2, 1) in a 5x5x5 volume lands at (1 * 5 + 2) * 5 + 2 = 37. The size_t casts make
// the size product be computed in size_t.
std::vector<uint8_t> volume(Size3 size, const std::set<Voxel>& set, uint8_t value = 255) {
  std::vector<uint8_t> voxels(size_t(size[0]) * size[1] * size[2], 0);
  for (const Voxel& v : set)
    voxels[(size_t(v[2]) * size[1] + v[1]) * size[0] + v[0]] = value;
  return voxels;
}

// Both corners are inclusive, so box({1,1,1},{3,3,3}) holds 27 voxels.
std::set<Voxel> box(Voxel from, Voxel to) {
  std::set<Voxel> voxels;
  for (unsigned z = from[2]; z <= to[2]; ++z)
    for (unsigned y = from[1]; y <= to[1]; ++y)
      for (unsigned x = from[0]; x <= to[0]; ++x)
        voxels.insert({x, y, z});
  return voxels;
}

const std::string kFailed = "Executing: Error - the method returned false\n";

class SkeletonToolsTest : public ::testing::Test {
protected:
  std::string file(const std::string& name) const { return dir.file(name); }
  // Runs the program after removing the results of earlier runs, so that every file
  // read afterwards was written by this run.
  Ob4Result run(const std::vector<std::string>& arguments) {
    // Only these three names are cleared; inputs and skelet.nii survive between runs.
    for (const char* result : {"skel.nii", "tree.txt", "out"})
      std::filesystem::remove(file(result));
    return runOb4console(arguments);
  }
  TempDir dir;
};

} // namespace

TEST_F(SkeletonToolsTest, SkeletonFromBinaryWritesTheSkeletonAs255) {
  // A solid 3x3x3 cube thins to its central column along z.
  writeVolume<uint8_t>(file("cube.nii"), {5, 5, 5}, volume({5, 5, 5}, box({1, 1, 1}, {3, 3, 3})),
                       {0.5, 1.0, 2.0});
  Ob4Result result =
      run({"-v", "-i", file("cube.nii"), "-o", file("skel.nii"), "-a", "SkeletonFromBinary"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // Verbose output must end with these lines: the 0/1 skeleton is rescaled to 0..255 before
  // saving.
  const std::string tail = "Executing: SkeletonFromBinary\n"
                           "Image mapped from <0.000000, 1.000000> to <0, 255>\n"
                           "Completed SkeletonFromBinary: image saved to " +
                           file("skel.nii") + "\n";
  EXPECT_NE(result.out.find(tail), std::string::npos) << result.out;

  ReadVolume skeleton = readVolume(file("skel.nii"));
  EXPECT_EQ(skeleton.size, (Size3{5, 5, 5}));
  // The voxel spacing given to the input must reach the skeleton file unchanged.
  EXPECT_EQ(skeleton.spacing, (Spacing3{0.5, 1.0, 2.0}));
  // The expected skeleton is the three voxels (2, 2, 1..3), each 255.
  EXPECT_EQ(skeleton.voxels, volume({5, 5, 5}, box({2, 2, 1}, {2, 2, 3})));

  // The input file is left as it was.
  EXPECT_EQ(readVolume(file("cube.nii")).voxels, volume({5, 5, 5}, box({1, 1, 1}, {3, 3, 3})));
}

TEST_F(SkeletonToolsTest, SkeletonFromBinaryOfAConstantResultWritesAllZero) {
  struct Case {
    const char* name;
    Size3 size;
    std::vector<uint8_t> voxels;
  };
  // A 4x3x2 volume has 24 voxels.
  const Case cases[] = {
      {"all zero", {4, 3, 2}, std::vector<uint8_t>(24, 0)},
      // The single voxel stays, and a skeleton that fills the image rescales to 0.
      {"one set voxel", {1, 1, 1}, {255}},
  };
  for (const Case& c : cases) {
    writeVolume<uint8_t>(file("in.nii"), c.size, c.voxels);
    Ob4Result result =
        run({"-i", file("in.nii"), "-o", file("skel.nii"), "-a", "SkeletonFromBinary"});
    EXPECT_EQ(result.exitCode, 0) << c.name;
    EXPECT_EQ(result.err, "") << c.name;
    ReadVolume skeleton = readVolume(file("skel.nii"));
    EXPECT_EQ(skeleton.size, c.size) << c.name;
    // In both cases the output keeps the input's size and every voxel is 0.
    EXPECT_EQ(skeleton.voxels, std::vector<uint8_t>(c.voxels.size(), 0)) << c.name;
  }
}

TEST_F(SkeletonToolsTest, ToolsWithoutAMainImageFail) {
  for (const char* tool : {"SkeletonFromBinary", "TreeFromSkeleton", "TreeFromUpsizedBinary"}) {
    // With no -i, each tool exits with 9, prints the abort message followed by kFailed, and leaves
    // no output file.
    Ob4Result result = run({"-o", file("out"), "-a", tool});
    EXPECT_EQ(result.exitCode, 9) << tool;
    EXPECT_EQ(result.err,
              "Aborting: " + std::string(tool) + " needs a main image (-i)\n" + kFailed);
    EXPECT_FALSE(fileExists(file("out"))) << tool;
  }
}

TEST_F(SkeletonToolsTest, TreeFromSkeletonWritesTheTracedTree) {
  // A line of five voxels along x.
  writeVolume<uint8_t>(file("line.nii"), {7, 3, 3}, volume({7, 3, 3}, box({1, 1, 1}, {5, 1, 1})),
                       {0.5, 1.0, 2.0});
  struct Case {
    const char* name;
    std::vector<std::string> fiducial;
    std::string tree;
  };
  // Node coordinates are voxel index times spacing: voxel (1, 1, 1) becomes 0.5 1 2. Each branch
  // line gives its node count, then the node indices.
  const Case cases[] = {
      {"from the low end",
       {},
       "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 5\n"
       "\t0.5 1 2 1 0\n\t1 1 2 2 0\n\t1.5 1 2 2 0\n\t2 1 2 2 0\n\t2.5 1 2 1 0\n"
       "@NumberOfBranches 1\n\t5 0 1 2 3 4\n"},
      {"from the fiducial point in the middle",
       {"-x", "3", "-y", "1", "-z", "1"},
       "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 5\n"
       "\t1.5 1 2 2 0\n\t2 1 2 2 0\n\t2.5 1 2 1 0\n\t1 1 2 2 0\n\t0.5 1 2 1 0\n"
       "@NumberOfBranches 2\n\t3 0 1 2\n\t3 0 3 4\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {
        "-v", "-i", file("line.nii"), "-o", file("tree.txt"), "-a", "TreeFromSkeleton"};
    arguments.insert(arguments.end(), c.fiducial.begin(), c.fiducial.end());
    Ob4Result result = run(arguments);
    ASSERT_EQ(result.exitCode, 0) << c.name << result.err;
    EXPECT_EQ(result.err, "") << c.name;
    // Requires the Completed line to be followed directly by the execution time line.
    EXPECT_NE(result.out.find("\nCompleted TreeFromSkeleton: tree saved to " + file("tree.txt") +
                              "\nExecution time: "),
              std::string::npos)
        << c.name << result.out;
    EXPECT_EQ(readFile(file("tree.txt")), c.tree) << c.name;
  }
}

TEST_F(SkeletonToolsTest, TreeToolsOnAnEmptyImageWriteAnEmptyTree) {
  writeVolume<uint8_t>(file("empty.nii"), {4, 3, 2}, std::vector<uint8_t>(24, 0));
  // Both tree tools are tried with and without a fiducial x, and each writes the empty tree.
  for (const char* tool : {"TreeFromSkeleton", "TreeFromUpsizedBinary"})
    for (const std::vector<std::string>& fiducial :
         {std::vector<std::string>{}, std::vector<std::string>{"-x", "1"}}) {
      std::vector<std::string> arguments = {"-i", file("empty.nii"), "-o", file("tree.txt"), "-a",
                                            tool};
      arguments.insert(arguments.end(), fiducial.begin(), fiducial.end());
      Ob4Result result = run(arguments);
      EXPECT_EQ(result.exitCode, 0) << tool;
      EXPECT_EQ(result.err, "") << tool;
      EXPECT_EQ(readFile(file("tree.txt")),
                "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 0\n@NumberOfBranches 0\n")
          << tool;
    }
}

TEST_F(SkeletonToolsTest, SkeletonThenTreeAsInTheHelpTextPipeline) {
  writeVolume<uint8_t>(file("cube.nii"), {5, 5, 5}, volume({5, 5, 5}, box({1, 1, 1}, {3, 3, 3})));
  // run does not remove skelet.nii, so the second run reads the skeleton the first one wrote.
  ASSERT_EQ(
      run({"-i", file("cube.nii"), "-o", file("skelet.nii"), "-a", "SkeletonFromBinary"}).exitCode,
      0);
  ASSERT_EQ(
      run({"-i", file("skelet.nii"), "-o", file("tree.txt"), "-a", "TreeFromSkeleton"}).exitCode,
      0);
  // With the default spacing the column (2, 2, 1..3) gives nodes at exactly those coordinates.
  EXPECT_EQ(readFile(file("tree.txt")),
            "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 3\n"
            "\t2 2 1 1 0\n\t2 2 2 2 0\n\t2 2 3 1 0\n@NumberOfBranches 1\n\t3 0 1 2\n");
}

namespace {
// A solid 3x3x5 bar: on the doubled grid it thins to x = y = 4, z = 3..9.
const std::string kBarTree = "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 7\n"
                             "\t2 2 1.5 1 0\n\t2 2 2 2 0\n\t2 2 2.5 2 0\n\t2 2 3 2 0\n"
                             "\t2 2 3.5 2 0\n\t2 2 4 2 0\n\t2 2 4.5 1 0\n"
                             "@NumberOfBranches 1\n\t7 0 1 2 3 4 5 6\n";
} // namespace

// Doubled coordinates are halved in the tree: z = 3..9 on the doubled grid becomes 1.5..4.5, seven
// nodes.
TEST_F(SkeletonToolsTest, TreeFromUpsizedBinaryTracesTheDoubledSkeleton) {
  writeVolume<uint8_t>(file("bar.nii"), {5, 5, 7}, volume({5, 5, 7}, box({1, 1, 1}, {3, 3, 5})));
  Ob4Result result =
      run({"-v", "-i", file("bar.nii"), "-o", file("tree.txt"), "-a", "TreeFromUpsizedBinary"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // Verbose output lists NeighborCheck as the upsize method when none is given.
  EXPECT_NE(result.out.find("  UpsizeMethod=NeighborCheck\n"), std::string::npos) << result.out;
  EXPECT_NE(
      result.out.find("Completed TreeFromUpsizedBinary: tree saved to " + file("tree.txt") + "\n"),
      std::string::npos)
      << result.out;
  EXPECT_EQ(readFile(file("tree.txt")), kBarTree);
}

TEST_F(SkeletonToolsTest, TreeFromUpsizedBinaryDoublesTheFiducialPoint) {
  writeVolume<uint8_t>(file("bar.nii"), {5, 5, 7}, volume({5, 5, 7}, box({1, 1, 1}, {3, 3, 5})));
  // Input voxel (2, 2, 5) is doubled (4, 4, 10), next to the skeleton's top end (4, 4, 9).
  Ob4Result result = run({"-i", file("bar.nii"), "-o", file("tree.txt"), "-a",
                          "TreeFromUpsizedBinary", "-x", "2", "-y", "2", "-z", "5"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // Tracing from the fiducial end reverses the node order, so the tree starts at z = 4.5.
  EXPECT_EQ(readFile(file("tree.txt")), "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 7\n"
                                        "\t2 2 4.5 1 0\n\t2 2 4 2 0\n\t2 2 3.5 2 0\n\t2 2 3 2 0\n"
                                        "\t2 2 2.5 2 0\n\t2 2 2 2 0\n\t2 2 1.5 1 0\n"
                                        "@NumberOfBranches 1\n\t7 0 1 2 3 4 5 6\n");
}

TEST_F(SkeletonToolsTest, OnlyTheExactResampleNameSelectsResampling) {
  // One set voxel: NeighborCheck keeps it alone; resampling grows it to a 3x3x3 block,
  // which thins to a column of three.
  writeVolume<uint8_t>(file("voxel.nii"), {3, 3, 3}, volume({3, 3, 3}, {{1, 1, 1}}));
  // The voxel (1, 1, 1) gives a single node at 1 1 1, on a branch holding only node 0.
  const std::string single = "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 1\n\t1 1 1 0 0\n"
                             "@NumberOfBranches 1\n\t1 0\n";
  // The grown skeleton lies at doubled z 1..3, which halves to 0.5, 1 and 1.5.
  const std::string grown = "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 3\n"
                            "\t1 1 0.5 1 0\n\t1 1 1 2 0\n\t1 1 1.5 1 0\n"
                            "@NumberOfBranches 1\n\t3 0 1 2\n";
  struct Case {
    std::vector<std::string> parameter;
    // The reference binds to single or grown, both of which outlive cases.
    const std::string& tree;
  };
  // Lower case, upper case, a trailing space and an unknown name all fall back to NeighborCheck.
  const Case cases[] = {
      {{}, single},
      {{"-p", "UpsizeMethod=NeighborCheck"}, single},
      {{"-p", "UpsizeMethod=itkresampleimagefilter"}, single},
      {{"-p", "UpsizeMethod=ITKRESAMPLEIMAGEFILTER"}, single},
      {{"-p", "UpsizeMethod=ItkResampleImageFilter "}, single},
      {{"-p", "UpsizeMethod=Nonsense"}, single},
      {{"-p", "UpsizeMethod=ItkResampleImageFilter"}, grown},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"-i", file("voxel.nii"),      "-o", file("tree.txt"),
                                          "-a", "TreeFromUpsizedBinary"};
    arguments.insert(arguments.end(), c.parameter.begin(), c.parameter.end());
    Ob4Result result = run(arguments);
    // Failures are labelled with the parameter text after -p, or with "default" when no -p is
    // given.
    const std::string name = c.parameter.empty() ? "default" : c.parameter[1];
    EXPECT_EQ(result.exitCode, 0) << name << result.err;
    EXPECT_EQ(readFile(file("tree.txt")), c.tree) << name;
  }
}
