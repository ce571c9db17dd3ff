// SmoothCenterlines and SmoothRadii run by the built program: the tree they write
// against the smoothing computed here on the same input, their verbose lines and the
// settings they refuse.

#include "fixtures/Ob4Run.h"
#include "fixtures/TempDir.h"
#include "measure/Smoothing.h"
#include "tree/Tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// A Y of zigzag branches with varying radii: branch 0 runs through the joint (node 4),
// where the side branch 1 ends.
const char* const kInputTree = "@TreeSkeleton2014_Internal\n"
                               "@NumberOfAllNodes 11\n"
                               "\t0 0 0 1 1\n"
                               "\t1 0.5 0 2 1.5\n"
                               "\t2 -0.25 0.5 2 1\n"
                               "\t3 0.75 0 2 2\n"
                               "\t4 0 0.25 3 1.25\n"
                               "\t5 1 0 2 0.5\n"
                               "\t6 0 1 2 1\n"
                               "\t7 0.5 0.5 1 2\n"
                               "\t4 1 1 2 0.75\n"
                               "\t4.5 2 0 2 1.25\n"
                               "\t4 3 0.5 1 0.5\n"
                               "@NumberOfBranches 2\n"
                               "\t8 0 1 2 3 4 5 6 7\n"
                               "\t4 4 8 9 10\n";

// The line that follows an Aborting line on standard error whenever a tool's method returns false;
// each refused case below expects its message followed by this line.
const std::string kFailed = "Executing: Error - the method returned false\n";

using Method = TreeStructure (*)(const Tree*, double, double, unsigned int);

// Pairs the tool name given to "-a" with the library function that computes the same smoothing in
// this process, so every test runs both tools against a reference made here.
struct SmoothingTool {
  const char* name;
  Method method;
};
const SmoothingTool kTools[] = {{"SmoothCenterlines", Smoothing::SmoothCenterline},
                                {"SmoothRadii", Smoothing::SmoothRadii}};

// SetUp writes the input tree again for each test into its own temporary folder, so no test sees a
// file that another test changed.
class SmoothingToolsTest : public ::testing::Test {
protected:
  void SetUp() override { writeFile(input(), kInputTree); }
  std::string input() const { return dir.file("in.tree"); }
  std::string output() const { return dir.file("out.tree"); }
  // The file the tool should write: the smoothing of the input as the program loads it.
  std::string expected(Method method, double tau1, double tau2, unsigned int iterations) const {
    Tree tree;
    EXPECT_TRUE(tree.load(input().c_str()));
    // Every call writes the same expected.tree, so the text is read back before the next call
    // replaces it.
    const std::string file = dir.file("expected.tree");
    EXPECT_TRUE(Tree(method(&tree, tau1, tau2, iterations)).save(file.c_str(), 0));
    return readFile(file);
  }
  Ob4Result run(const char* tool, const std::vector<std::string>& parameters) {
    // Removing the result first means a run that writes nothing cannot pass by matching a file
    // left by an earlier case.
    std::filesystem::remove(output());
    // Each parameter becomes its own "-p" pair, in the order given, after the fixed input, output
    // and tool arguments.
    std::vector<std::string> arguments = {"-t", input(), "-o", output(), "-a", tool};
    for (const std::string& parameter : parameters) {
      arguments.push_back("-p");
      arguments.push_back(parameter);
    }
    return runOb4console(arguments);
  }
  TempDir dir;
};

TEST_F(SmoothingToolsTest, WritesTheSmoothedTree) {
  struct Case {
    std::vector<std::string> parameters;
    double tau1, tau2; // as the tool reads them: single precision
    unsigned int iterations;
  };
  // An empty list gives the defaults Tau1 2, Tau2 1 and Iterations 1; values such as 1.3 are
  // listed as floats widened to double, because the tool parses them in single precision.
  const Case cases[] = {
      {{}, 2.0, 1.0, 1},
      {{"Tau1=1", "Tau2=0", "Iterations=3"}, 1.0, 0.0, 3},
      {{"Tau1=1.3", "Tau2=0.7"}, 1.3f, 0.7f, 1},
      {{"Tau1=10", "Tau2=10", "Iterations=20"}, 10.0, 10.0, 20},
      {{"Iterations=100000"}, 2.0, 1.0, 100000},
      // A negative tau whose kernel is finite is taken: here the one-tap kernel.
      {{"Tau1=-0.1", "Tau2=0"}, -0.1f, 0.0, 1},
  };
  for (const SmoothingTool& tool : kTools) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << tool.name << " " << testing::PrintToString(c.parameters));
      const Ob4Result result = run(tool.name, c.parameters);
      ASSERT_EQ(result.exitCode, 0) << result.err;
      EXPECT_EQ(result.err, "");
      // The whole file is compared byte for byte with the tree the library function gives on the
      // same loaded input.
      EXPECT_EQ(readFile(output()), expected(tool.method, c.tau1, c.tau2, c.iterations));
    }
  }
}

TEST_F(SmoothingToolsTest, IterationsZeroAndZeroTausWriteTheInputTree) {
  Tree tree;
  ASSERT_TRUE(tree.load(input().c_str()));
  const std::string file = dir.file("loaded.tree");
  // The reference is the input as the program's own loader and writer give it back, not the text
  // of kInputTree.
  ASSERT_TRUE(tree.save(file.c_str(), 0));
  for (const SmoothingTool& tool : kTools) {
    for (const std::vector<std::string>& parameters :
         {std::vector<std::string>{"Iterations=0"}, {"Tau1=0", "Tau2=0"}}) {
      const Ob4Result result = run(tool.name, parameters);
      ASSERT_EQ(result.exitCode, 0) << result.err;
      EXPECT_EQ(readFile(output()), readFile(file)) << tool.name;
    }
  }
  // And the defaults change it.
  EXPECT_EQ(run("SmoothCenterlines", {}).exitCode, 0);
  // The default settings must change the tree, so the two identity cases above are not met by a
  // tool that never smooths.
  EXPECT_NE(readFile(output()), readFile(file));
}

// Defaults are echoed with one decimal (Tau1=2.0, Tau2=1.0) before the given Iterations; find()
// lets other verbose lines come before or after this block.
TEST_F(SmoothingToolsTest, VerboseRunReadsTheParametersInOrder) {
  for (const SmoothingTool& tool : kTools) {
    const Ob4Result result =
        runOb4console({"-v", "-t", input(), "-o", output(), "-a", tool.name, "-p", "Iterations=2"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string lines = std::string("Executing: ") + tool.name +
                              "\n"
                              "  Tau1=2.0\n"
                              "  Tau2=1.0\n"
                              "  Iterations=2\n"
                              "Completed " +
                              tool.name + ": tree saved to " + output() + "\n";
    EXPECT_NE(result.out.find(lines), std::string::npos) << result.out;
  }
}

// With no "-t", both tools still succeed and write a tree with no nodes and no branches.
TEST_F(SmoothingToolsTest, WithoutAnInputTreeWritesAnEmptyTree) {
  for (const SmoothingTool& tool : kTools) {
    std::filesystem::remove(output());
    const Ob4Result result = runOb4console({"-o", output(), "-a", tool.name});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(output()),
              "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 0\n@NumberOfBranches 0\n");
  }
}

TEST_F(SmoothingToolsTest, RefusesSettingsItCannotSmoothWith) {
  struct Case {
    std::vector<std::string> parameters;
    std::string message;
  };
  // The cases test the bounds: -1 just under 0, the smallest 32-bit int, and 100001 just over the
  // maximum.
  const std::string iterations = "Aborting: Iterations must be between 0 and 100000\n";
  const std::string kernel = "Aborting: Tau1 and Tau2 give a smoothing kernel that is not finite\n";
  const Case cases[] = {
      {{"Iterations=-1"}, iterations},
      {{"Iterations=-2147483648"}, iterations},
      {{"Iterations=100001"}, iterations},
      {{"Tau1=nan"}, kernel},
      {{"Tau2=nan"}, kernel},
      {{"Tau1=inf"}, kernel},
      {{"Tau2=-inf"}, kernel},
  };
  for (const SmoothingTool& tool : kTools) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << tool.name << " " << testing::PrintToString(c.parameters));
      // A result of an earlier run stays as it was.
      writeFile(output(), "earlier result\n");
      // The arguments are built here rather than through run(), which would remove the earlier
      // result that this test needs kept.
      std::vector<std::string> arguments = {"-t", input(), "-o", output(), "-a", tool.name};
      for (const std::string& parameter : c.parameters) {
        arguments.push_back("-p");
        arguments.push_back(parameter);
      }
      const Ob4Result result = runOb4console(arguments);
      // Exit code 9 marks a tool that returned false; nothing goes to standard output.
      EXPECT_EQ(result.exitCode, 9);
      EXPECT_EQ(result.err, c.message + kFailed);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(readFile(output()), "earlier result\n");
    }
  }
}

} // namespace
