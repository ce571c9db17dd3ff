#pragma once

#include "fixtures/Ob4Run.h"
#include "fixtures/TestImages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Runs of the image tools through the built program on small volumes written
// for them, and the checks that the tool tests share.

struct Volume {
  Size3 size{};
  std::vector<uint8_t> voxels;
  Spacing3 spacing{1.0, 1.0, 1.0};
};

// Input volumes with their options ("-i", "-inr", ...).
using Inputs = std::vector<std::pair<std::string, Volume>>;

struct ToolRun {
  Ob4Result result;
  std::string outputFile; // the name given with -o (gone after the run)
  bool written = false;
  ReadVolume output;
};

// Writes each input to its own file in a fresh folder and runs
// `<inputs> -a tool -o <folder>/out.mha <arguments>`; reads the result back when
// the run wrote it.
ToolRun runImageTool(const std::string& tool, const Inputs& inputs,
                     const std::vector<std::string>& arguments = {});

// The same for the main image alone.
ToolRun runOnImage(const std::string& tool, const Volume& image,
                   const std::vector<std::string>& arguments = {});

Volume constantVolume(Size3 size, uint8_t value);

// A volume of one row.
Volume line(std::vector<uint8_t> voxels);

inline Volume withSpacing(Volume volume, Spacing3 spacing) {
  volume.spacing = spacing;
  return volume;
}

// Voxel index in buffer order (x fastest).
inline size_t voxelIndex(const Size3& size, unsigned x, unsigned y, unsigned z) {
  return (static_cast<size_t>(z) * size[1] + y) * size[0] + x;
}

// The stored value of v after the linear rescale of [min, max] to 0..255:
// computed in double precision and truncated, the maximum itself 255.
uint8_t rescaled(double v, double min, double max);

// What the run printed on standard output for the tool itself: from after its
// "Executing:" line up to the "Execution time:" line, or to the end when the
// tool failed.
std::string toolOutput(const std::string& out, const std::string& tool);

// The last line on standard error of a failed tool run.
inline const std::string kToolFailedText = "Executing: Error - the method returned false\n";

// The standard error of a tool run that lacked an input: "Aborting: <tool> needs <what>".
inline std::string missingInput(const std::string& tool, const std::string& what) {
  return "Aborting: " + tool + " needs " + what + "\n" + kToolFailedText;
}
inline const std::string kMainImage = "a main image (-i)";
inline const std::string kFiducialPoint = "the fiducial point (-x -y -z)";
inline const std::string kColourChannels = "all three colour channels (-inr -ing -inb)";

// A run that must succeed and write these voxels on the grid of the first input
// (its size and spacing).
struct VoxelCase {
  const char* name;
  const char* tool;
  Inputs inputs;
  std::vector<std::string> arguments;
  std::vector<uint8_t> expected;
};
void expectVoxels(const VoxelCase& c);

// A run that must fail with exit 9, print exactly `err` and write no file;
// `outContains`, when not empty, must appear on standard output.
struct FailureCase {
  const char* name;
  const char* tool;
  Inputs inputs;
  std::vector<std::string> arguments;
  std::string err;
  std::string outContains;
};
void expectFailure(const FailureCase& c);

// A verbose run whose tool output (see toolOutput) must be exactly `printed`,
// with "OUT" standing for the output file name.
struct VerboseCase {
  const char* name;
  const char* tool;
  Inputs inputs;
  std::vector<std::string> arguments;
  std::string printed;
};
void expectPrinted(const VerboseCase& c);

// Cases print as their names in test reports.
inline void PrintTo(const VoxelCase& c, std::ostream* os) {
  *os << c.name;
}
inline void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}
inline void PrintTo(const VerboseCase& c, std::ostream* os) {
  *os << c.name;
}

// Names the instances of a case table by their `name`.
struct CaseName {
  template <typename Case> std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

// The inputs of a run on the main image alone.
inline Inputs mainImage(Volume image) {
  return {{"-i", std::move(image)}};
}
