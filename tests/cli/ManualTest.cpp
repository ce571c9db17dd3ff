// The manual (README.md) describes every tool in registry order, with its
// parameters and their defaults in the order the tool declares them. The verbose
// listing of the built program says what the tools declare; the two must agree.
//
// The manual's form, in its "## Tools" section: each tool's entry opens with a
// "### Name" heading and holds either one table whose header is
// "| Parameter | Default | Meaning |" (rows "| `Name` | `default` | ... |") or the
// line "Parameters: none.". An index table with the header
// "| Tool | Reads | Writes |" lists the tools once more.

#include "fixtures/Ob4Run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr unsigned kToolCount = 33;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The cell without surrounding blanks and backticks.
std::string plainCell(std::string cell) {
  const size_t first = cell.find_first_not_of(" `");
  const size_t last = cell.find_last_not_of(" `");
  return first == std::string::npos ? std::string() : cell.substr(first, last - first + 1);
}

// The first `count` cells of a table row "| a | b | ...".
std::vector<std::string> cellsOf(const std::string& row, size_t count) {
  std::vector<std::string> cells;
  size_t from = 1;
  while (cells.size() < count) {
    const size_t bar = row.find('|', from);
    if (bar == std::string::npos)
      break;
    cells.push_back(plainCell(row.substr(from, bar - from)));
    from = bar + 1;
  }
  return cells;
}

// One tool as text: its name line, then a line "  Name=default" per parameter.
struct Listing {
  std::vector<std::string> tools;
  std::string text;
};

Listing verboseListing(const std::string& out) {
  Listing listing;
  bool inListing = false;
  for (const std::string& line : linesOf(out)) {
    if (line == "Initializing algorithms:") {
      inListing = true;
    } else if (inListing && startsWith(line, "    ")) {
      listing.text += "  " + line.substr(4) + "\n";
    } else if (inListing && startsWith(line, "  ")) {
      listing.tools.push_back(line.substr(2));
      listing.text += line.substr(2) + "\n";
    } else {
      inListing = false;
    }
  }
  return listing;
}

struct Manual {
  Listing entries;
  std::vector<std::string> indexTools;
  std::string problems;
};

Manual readManual(const std::string& readme) {
  Manual manual;
  const std::vector<std::string> lines = linesOf(readme);
  size_t i = 0;
  while (i < lines.size() && lines[i] != "## Tools")
    ++i;
  if (i == lines.size()) {
    manual.problems += "no \"## Tools\" section\n";
    return manual;
  }
  std::string tool;
  unsigned tables = 0;
  bool none = false;
  const auto closeEntry = [&] {
    if (!tool.empty() && tables + (none ? 1 : 0) != 1)
      manual.problems += tool + ": needs one parameter table or \"Parameters: none.\"\n";
  };
  for (++i; i < lines.size() && !startsWith(lines[i], "## "); ++i) {
    const std::string& line = lines[i];
    if (startsWith(line, "### ")) {
      closeEntry();
      tool = plainCell(line.substr(4));
      tables = 0;
      none = false;
      manual.entries.tools.push_back(tool);
      manual.entries.text += tool + "\n";
    } else if (line == "Parameters: none.") {
      none = true;
    } else if (startsWith(line, "| Parameter | Default |") ||
               startsWith(line, "| Tool | Reads | Writes |")) {
      const bool index = startsWith(line, "| Tool ");
      if (!index)
        ++tables;
      // Past the header and the separator line, a row per line.
      for (i += 2; i < lines.size() && startsWith(lines[i], "|"); ++i) {
        const std::vector<std::string> cells = cellsOf(lines[i], 2);
        if (cells.size() < 2)
          manual.problems += "short row: " + lines[i] + "\n";
        else if (index)
          manual.indexTools.push_back(cells[0]);
        else
          manual.entries.text += "  " + cells[0] + "=" + cells[1] + "\n";
      }
      --i;
    }
  }
  closeEntry();
  return manual;
}

std::string readmeText() {
  std::ifstream file(OB4_README_PATH);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class ManualAndListing : public ::testing::Test {
protected:
  void SetUp() override {
    const Ob4Result run = runOb4console({"-v", "-o", "x", "-a", "x"});
    ASSERT_EQ(run.exitCode, 8) << run.err;
    listing = verboseListing(run.out);
    // A listing that could not be read would make any manual agree with it.
    ASSERT_EQ(listing.tools.size(), kToolCount) << run.out;
    const std::string readme = readmeText();
    ASSERT_FALSE(readme.empty()) << "cannot read " << OB4_README_PATH;
    manual = readManual(readme);
  }

  Listing listing;
  Manual manual;
};

TEST_F(ManualAndListing, EveryEntryHasOneParameterList) {
  EXPECT_EQ(manual.problems, "");
}

TEST_F(ManualAndListing, EntriesGiveEveryToolsParametersAndDefaultsInOrder) {
  EXPECT_EQ(manual.entries.text, listing.text);
}

TEST_F(ManualAndListing, IndexListsEveryToolInOrder) {
  EXPECT_EQ(manual.indexTools, listing.tools);
}

} // namespace
