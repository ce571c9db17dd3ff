/*
 * Tests the command-line scanner, which writes what it reads into shared globals. Each test resets
 * those globals, lets Scan build an argv and run scan_parameters_local on it, then checks the
 * globals and the returned position. That position is 0 when every argument was taken; otherwise
 * it is the index of the argument where the scan stopped. readNumberOption is tested on its own
 * for the number forms it takes and their range.
 */
#include "console/CommandLine.h"

#include "fixtures/RunStateReset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the scanner on a copy of the arguments, which it may cut in place.
struct Scan {
  explicit Scan(std::vector<std::string> arguments) : texts(std::move(arguments)) {
    texts.insert(texts.begin(), "ob4console");
    // argv points into the buffers in texts, so the scanner's cuts in place show in both. The
    // program name is inserted before any pointer is taken, because an insert afterwards could
    // move the strings.
    for (std::string& text : texts)
      argv.push_back(text.data());
    argv.push_back(nullptr);
    result = scan_parameters_local(static_cast<int>(texts.size()), argv.data());
  }
  std::vector<std::string> texts;
  std::vector<char*> argv;
  int result = -1;
};

class CommandLineScanTest : public ::testing::Test {
protected:
  // The scanner writes globals, so resetting on both sides keeps one test's values out of the
  // next.
  void SetUp() override { resetRunState(); }
  void TearDown() override { resetRunState(); }
};

} // namespace

TEST_F(CommandLineScanTest, NumberOptionsReadDecimalHexadecimalAndOctal) {
  // Traced: "0x10" gives 16, "010" is octal and gives 8, and " +7xyz" gives 7, with the space and
  // the sign skipped and the tail ignored.
  Scan scan({"-x", "0x10", "-y", "010", "-z", "-3", "-n", " +7xyz"});
  EXPECT_EQ(scan.result, 0);
  EXPECT_EQ(fiducial_x, 16);
  EXPECT_EQ(fiducial_y, 8);
  EXPECT_EQ(fiducial_z, -3);
  EXPECT_EQ(threads, 7);
}

TEST_F(CommandLineScanTest, NumberOptionValues) {
  struct Case {
    const char* text;
    bool accepted;
    int32_t value;
  };
  // The values on either edge of int32_t are taken and one step past them is refused. A refused
  // text leaves the output at 77.
  const Case cases[] = {{"12abc", true, 12},
                        {"-0x10", true, -16},
                        {"2147483647", true, INT32_MAX},
                        {"-2147483648", true, INT32_MIN},
                        {"2147483648", false, 0},
                        {"-2147483649", false, 0},
                        {"0x100000000", false, 0},
                        {"abc", false, 0},
                        {"", false, 0},
                        {"+", false, 0}};
  for (const Case& c : cases) {
    int32_t value = 77;
    EXPECT_EQ(readNumberOption(c.text, &value), c.accepted) << c.text;
    EXPECT_EQ(value, c.accepted ? c.value : 77) << c.text;
  }
}

TEST_F(CommandLineScanTest, JoinedFormsTakeTheLongestOptionAndCutTheArgument) {
  Scan scan({"-inr=r.nii", "-ina=a.nii", "--input-tree=t.txt", "-in=i.nii", "-o=a=b.nii",
             "--input-green", "g.nii", "-p=Mode=x=y", "-pSigma", "-x=5"});
  EXPECT_EQ(scan.result, 0);
  EXPECT_STREQ(inr, "r.nii");
  EXPECT_STREQ(ina, "a.nii");
  EXPECT_STREQ(itree, "t.txt");
  EXPECT_STREQ(input, "i.nii");
  // "-o=a=b.nii" is cut at its first '=' only, so the value keeps its later '='.
  EXPECT_STREQ(output, "a=b.nii");
  EXPECT_STREQ(ing, "g.nii");
  EXPECT_EQ(fiducial_x, 5);
  EXPECT_STREQ(scan.argv[5], "-o") << "the argument is cut at its first '='";
  ASSERT_EQ(parameterList.size(), 1u) << "-pSigma has no '=' and so no value";
  EXPECT_EQ(parameterList[0].name, "Mode");
  EXPECT_EQ(parameterList[0].value, "x=y");
}

TEST_F(CommandLineScanTest, ParameterTextsBecomeEntriesInOrder) {
  // "Sigma" without '=' becomes both name and value, while "-v" after -p is a parameter text and
  // not the verbose option.
  Scan scan({"-p", "Min=5", "--set-parameter", "Min=7", "-p", "Sigma", "-p=Sigma=", "-p", "=1",
             "-p", "-v"});
  EXPECT_EQ(scan.result, 0);
  EXPECT_FALSE(verbose) << "a value may begin with '-'";
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Min", "5"}, {"Min", "7"}, {"Sigma", "Sigma"}, {"Sigma", ""}, {"", "1"}, {"-v", "-v"}};
  ASSERT_EQ(parameterList.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(parameterList[i].name, expected[i].first) << i;
    EXPECT_EQ(parameterList[i].value, expected[i].second) << i;
  }
}

TEST_F(CommandLineScanTest, LastValueWinsAndAnEmptyJoinedValueCancels) {
  // "-o=" with nothing after the '=' sets output back to null. The closing "--input" has no value,
  // so the scan stops at 11, which is argc.
  Scan scan({"-a", "One", "-a", "Two", "-o", "out.nii", "-o=", "-i", "x.nii", "--input"});
  EXPECT_EQ(scan.result, 11) << "the value missing after --input stops at argc";
  EXPECT_STREQ(algorithm, "Two");
  EXPECT_EQ(output, nullptr);
  EXPECT_STREQ(input, "x.nii");
}

TEST_F(CommandLineScanTest, StopPositions) {
  struct Case {
    std::vector<std::string> arguments;
    int stop;
  };
  const Case cases[] = {
      {{"-q"}, 1},
      {{"-v", "-q", "--help"}, 2},
      {{"-x", "abc"}, 2},
      {{"-x=abc"}, 1},
      {{"-x="}, 1},
      {{"-x5"}, 1},
      {{"-v", "-verbose"}, 2},
      {{"--help=1"}, 1},
      {{"-o"}, 2},
      {{"-n", "99999999999"}, 2},
  };
  for (const Case& c : cases) {
    // The fixture resets only around the whole test, but each Scan here writes the same globals.
    resetRunState();
    Scan scan(c.arguments);
    EXPECT_EQ(scan.result, c.stop) << c.arguments[0];
  }
}
