/*
 * Tests the ObTool base through ProbeTool, which declares parameters and makes the protected
 * getters public. The tests cover parameter lookup and conversion, verbose echoes, fiducials,
 * image and tree slots, and tree writing. Every input and output is a run-state global, reset
 * around each test, so each test sets the globals it needs before calling the tool.
 */
#include "framework/ObTool.h"

#include "fixtures/RunStateReset.h"
#include "fixtures/TempDir.h"
#include "framework/RunState.h"
#include "framework/ToolFailure.h"

#include <gtest/gtest.h>

namespace {

// A tool that exposes the base's protected operations to the tests.
class ProbeTool : public ObTool {
public:
  ProbeTool() : ObTool("ProbeTool") {}
  void initialize() override {
    createMethod("probe");
    createParameter("Min", "i;128;0;255", "");
    createParameter("Sigma", "f;1.0;0.0", "");
    createParameter("Min", "i;7", "a repeated declaration lookup never reaches");
  }
  bool runMethod() override { return true; }
  using ObTool::appendTree;
  using ObTool::appendTrees;
  using ObTool::crop;
  using ObTool::getCurrentFiducial;
  using ObTool::getCurrentImage;
  using ObTool::getCurrentTree;
  using ObTool::getFiducial;
  using ObTool::getFloatParameter;
  using ObTool::getImage;
  using ObTool::getIntParameter;
  using ObTool::getParameter;
  using ObTool::getRedImage;
  using ObTool::getTree;
};

class ObToolTest : public ::testing::Test {
protected:
  void SetUp() override { resetRunState(); }
  void TearDown() override { resetRunState(); }
};

} // namespace

TEST_F(ObToolTest, CommandLineComesFirstThenDefaultsThenZero) {
  // The first "Min" on the command line (5) wins over the later one and over the default. Sigma,
  // absent from the list, gives its default as written.
  parameterList = {{"Min", "5"}, {"Min", "7"}, {"Abc", "x=y"}};
  ProbeTool tool;
  tool.initialize();
  EXPECT_EQ(tool.getParameter("Min"), "5");
  EXPECT_EQ(tool.getParameter("Sigma"), "1.0");
  EXPECT_EQ(tool.getParameter("Abc"), "x=y") << "an undeclared -p name is found too";
  EXPECT_EQ(tool.getParameter("Undeclared"), "0");
  EXPECT_EQ(tool.getParameter("min"), "0") << "names compare case-sensitively";
}

TEST_F(ObToolTest, VerboseModeEchoesDeclarationsAndLookups) {
  verbose = true;
  output = "out.nii";
  parameterList = {{"Min", "5"}};
  ProbeTool tool;
  testing::internal::CaptureStdout();
  tool.initialize();
  tool.getParameter("Min");
  tool.getParameter("Sigma");
  tool.getParameter("Abc");
  // Declarations echo their defaults with four spaces and lookups echo with two. The output
  // global's value follows "not set." with no newline between them.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "    Min=128\n    Sigma=1.0\n    Min=7\n"
            "  Min=5\n  Sigma=1.0\nParameter Abc not set.out.nii\n");
}

TEST_F(ObToolTest, NumbersFollowTheConversionsAndBoundsAreNotEnforced) {
  // "2.9" read as an integer gives 2, and "1e3x" read as a float gives 1000 with the x ignored.
  // Min's bound of 255 does not stop 300.
  parameterList = {{"Min", "300"}, {"Ratio", "2.9"}, {"Big", "1e3x"}};
  ProbeTool tool;
  tool.initialize();
  EXPECT_EQ(tool.getIntParameter("Min"), 300);
  EXPECT_EQ(tool.getIntParameter("Ratio"), 2);
  EXPECT_FLOAT_EQ(tool.getFloatParameter("Big"), 1000.0f);
  EXPECT_FLOAT_EQ(tool.getFloatParameter("Sigma"), 1.0f);
  EXPECT_EQ(tool.getIntParameter("Nothing"), 0);
}

TEST_F(ObToolTest, TextThatIsNoNumberOfTheTypeEndsTheTool) {
  struct Case {
    const char* value;
    bool asInteger;
    const char* message;
  };
  // An empty value is no integer, and 3000000000 and 1e40 lie beyond int32 and single-precision
  // float.
  const Case cases[] = {
      {"abc", true, "Aborting: Parameter P=abc is not an integer"},
      {"", true, "Aborting: Parameter P= is not an integer"},
      {"3000000000", true, "Aborting: Parameter P=3000000000 is out of range for an integer"},
      {"abc", false, "Aborting: Parameter P=abc is not a single-precision number"},
      {"1e40", false, "Aborting: Parameter P=1e40 is out of range for a single-precision number"},
  };
  // One tool serves every case because each lookup reads parameterList again, and each case
  // replaces that list.
  ProbeTool tool;
  for (const Case& c : cases) {
    parameterList = {{"P", c.value}};
    try {
      if (c.asInteger)
        tool.getIntParameter("P");
      else
        tool.getFloatParameter("P");
      ADD_FAILURE() << "accepted " << c.value;
    } catch (const ToolFailure& failure) {
      EXPECT_STREQ(failure.what(), c.message);
    }
  }
}

TEST_F(ObToolTest, FiducialIsAbsentOnlyWhenNoCoordinateWasGiven) {
  ProbeTool tool;
  itk::Index<3u> point = {{4, 5, 6}};
  EXPECT_FALSE(tool.getCurrentFiducial(&point));
  EXPECT_EQ(point, (itk::Index<3u>{{4, 5, 6}})) << "an absent point leaves the output alone";

  fiducial_x = 1;
  fiducial_y = -2;
  // x and y alone are enough for a point, and the unset z comes out as INT32_MIN.
  EXPECT_TRUE(tool.getCurrentFiducial(&point));
  EXPECT_EQ(point, (itk::Index<3u>{{1, -2, INT32_MIN}}));

  fiducial_z = 3;
  EXPECT_TRUE(tool.getFiducial(0, &point));
  EXPECT_EQ(point, (itk::Index<3u>{{1, -2, 3}}));
  itk::Index<3u> untouched = {{9, 9, 9}};
  // Only fiducial 0 exists, so index 1 gives none and leaves its output alone.
  EXPECT_FALSE(tool.getFiducial(1, &untouched));
  EXPECT_EQ(untouched, (itk::Index<3u>{{9, 9, 9}}));
}

TEST_F(ObToolTest, SlotsGiveNullWithoutAnImage) {
  ProbeTool tool;
  EXPECT_EQ(tool.getCurrentImage(), nullptr);
  EXPECT_EQ(tool.getImage(3), nullptr);
  // The current slot and slot 3 both return the global image once it holds an ITK image, while the
  // red slot stays null.
  image.itkImage = StoredImage::New();
  EXPECT_EQ(tool.getCurrentImage(), &image);
  EXPECT_EQ(tool.getImage(3), &image);
  EXPECT_EQ(tool.getRedImage(), nullptr);
}

TEST_F(ObToolTest, CropNeverCropsAndSaysSoInVerboseMode) {
  ProbeTool tool;
  itk::Index<3u> a = {{0, 0, 0}}, b = {{1, 1, 1}};
  testing::internal::CaptureStdout();
  // crop always returns false. Its message shows only in verbose mode, so one line is captured,
  // from the second call.
  EXPECT_FALSE(tool.crop(a, b));
  verbose = true;
  EXPECT_FALSE(tool.crop(a, b));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Crop is not implemented.\n");
}

namespace {

Tree twoNodeTree() {
  Tree result;
  result.addBranch({{0.0, 0.0, 0.0, 1, 0.0f}, {1.5, 0.0, 0.0, 1, 0.0f}}, false);
  return result;
}

// The internal format's text for twoNodeTree: a header, then the node count and one line per node,
// then the branch count and one line per branch.
const char* const kTwoNodeFile = "@TreeSkeleton2014_Internal\n@NumberOfAllNodes 2\n"
                                 "\t0 0 0 1 0\n\t1.5 0 0 1 0\n@NumberOfBranches 1\n\t2 0 1\n";

} // namespace

TEST_F(ObToolTest, TreeSlotIsNeverNullAndIsTheOnlyCheckedTree) {
  ProbeTool tool;
  // An empty tree fills the current slot even when none was loaded. Only slot 0 sets the checked
  // flag; other slots give null.
  Tree* current = tool.getCurrentTree();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->nodeCount(), 0u);
  EXPECT_EQ(current->count(), 0u);
  bool checked = false;
  EXPECT_EQ(tool.getTree(0, nullptr, &checked), current);
  EXPECT_TRUE(checked);
  checked = false;
  EXPECT_EQ(tool.getTree(1, nullptr, &checked), nullptr);
  EXPECT_FALSE(checked);
}

TEST_F(ObToolTest, TreeWritersUseTheInternalFormat) {
  TempDir dir;
  const std::string file = dir.file("out.txt");
  output = file.c_str();
  verbose = true;
  ProbeTool tool;
  testing::internal::CaptureStdout();
  // The tree goes to the file named by the output global, and in verbose mode the message names
  // the tool given.
  tool.appendTree(twoNodeTree(), "Probe", 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Completed Probe: tree saved to " + file + "\n");
  EXPECT_EQ(readFile(file), kTwoNodeFile);

  const std::string second = dir.file("first.txt");
  output = second.c_str();
  testing::internal::CaptureStdout();
  // Of several trees only the first is saved, under its own name.
  tool.appendTrees({twoNodeTree(), Tree()}, {"A", "B"}, {});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "First tree A saved to " + second + "\n");
  EXPECT_EQ(readFile(second), kTwoNodeFile);

  const std::string none = dir.file("none.txt");
  output = none.c_str();
  testing::internal::CaptureStdout();
  // Trees without names, or names without trees, write no file and print nothing.
  tool.appendTrees({twoNodeTree()}, {}, {});
  tool.appendTrees({}, {"A"}, {});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(fileExists(none));
}

TEST_F(ObToolTest, TreeThatCannotBeWrittenEndsTheTool) {
  TempDir dir;
  // The folder "missing" is never made, so the save fails and comes back as a ToolFailure naming
  // the file.
  const std::string file = dir.file("missing/out.txt");
  output = file.c_str();
  ProbeTool tool;
  try {
    tool.appendTree(twoNodeTree(), "Probe", 0);
    ADD_FAILURE() << "the write into a missing folder was taken as done";
  } catch (const ToolFailure& failure) {
    EXPECT_EQ(failure.what(), "Aborting: Cannot save tree to " + file);
  }
}
