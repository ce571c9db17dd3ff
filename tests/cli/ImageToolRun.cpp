/*
 * Runs one image tool through the built program on volumes written into a fresh temporary folder,
 * and reads its output volume back. Every run in this file goes through runImageTool, including
 * those made by runOnImage, expectVoxels, expectFailure and expectPrinted. toolOutput cuts a
 * tool's own lines out of a verbose run's standard output.
 */
#include "cli/ImageToolRun.h"

#include "fixtures/TempDir.h"

ToolRun runImageTool(const std::string& tool, const Inputs& inputs,
                     const std::vector<std::string>& arguments) {
  TempDir folder;
  std::vector<std::string> commandLine;
  for (const auto& [option, volume] : inputs) {
    // Each input file is named after its option without the dash, so "-inr" gives inr.mha and two
    // inputs under the same option would share one file.
    const std::string file = folder.file(option.substr(1) + ".mha");
    writeVolume<uint8_t>(file, volume.size, volume.voxels, volume.spacing);
    commandLine.push_back(option);
    commandLine.push_back(file);
  }
  ToolRun run;
  run.outputFile = folder.file("out.mha");
  // The caller's arguments come after these fixed ones.
  commandLine.insert(commandLine.end(), {"-a", tool, "-o", run.outputFile});
  commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
  run.result = runOb4console(commandLine);
  run.written = fileExists(run.outputFile);
  // The volume is read back here while the folder still exists; when the run wrote nothing, output
  // stays default-constructed.
  if (run.written)
    run.output = readVolume(run.outputFile);
  return run;
}

ToolRun runOnImage(const std::string& tool, const Volume& image,
                   const std::vector<std::string>& arguments) {
  return runImageTool(tool, mainImage(image), arguments);
}

Volume constantVolume(Size3 size, uint8_t value) {
  return {size, std::vector<uint8_t>(static_cast<size_t>(size[0]) * size[1] * size[2], value)};
}

Volume line(std::vector<uint8_t> voxels) {
  return {{static_cast<unsigned>(voxels.size()), 1, 1}, voxels};
}

uint8_t rescaled(double v, double min, double max) {
  // The maximum returns 255 directly rather than through the product, and other values are
  // truncated: with min 0, max 10 and v 5 the scale is 25.5, giving 127.5, which is stored as 127.
  if (v == max)
    return 255;
  const double scale = 255.0 / (max - min);
  return static_cast<uint8_t>(v * scale + (0.0 - min * scale));
}

std::string toolOutput(const std::string& out, const std::string& tool) {
  const std::string executing = "\nExecuting: " + tool + "\n";
  const size_t start = out.find(executing);
  // A missing line yields a readable message instead of an empty string, so the EXPECT_EQ in
  // expectPrinted shows what went wrong.
  if (start == std::string::npos)
    return "(no \"Executing: " + tool + "\" line)";
  const size_t from = start + executing.size();
  const size_t end = out.find("Execution time:", from);
  return out.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

void expectVoxels(const VoxelCase& c) {
  ToolRun run = runImageTool(c.tool, c.inputs, c.arguments);
  ASSERT_EQ(run.result.exitCode, 0) << run.result.out << run.result.err;
  EXPECT_EQ(run.result.err, "");
  ASSERT_TRUE(run.written);
  EXPECT_EQ(run.output.size, c.inputs.front().second.size);
  EXPECT_EQ(run.output.spacing, c.inputs.front().second.spacing);
  EXPECT_EQ(run.output.voxels, c.expected);
}

void expectFailure(const FailureCase& c) {
  ToolRun run = runImageTool(c.tool, c.inputs, c.arguments);
  EXPECT_EQ(run.result.exitCode, 9);
  EXPECT_EQ(run.result.err, c.err);
  EXPECT_FALSE(run.written);
  if (!c.outContains.empty()) {
    EXPECT_NE(run.result.out.find(c.outContains), std::string::npos) << run.result.out;
  }
}

void expectPrinted(const VerboseCase& c) {
  std::vector<std::string> arguments = {"-v"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  ToolRun run = runImageTool(c.tool, c.inputs, arguments);
  std::string printed = c.printed;
  for (size_t at = printed.find("OUT"); at != std::string::npos;
       at = printed.find("OUT", at + run.outputFile.size()))
    printed.replace(at, 3, run.outputFile);
  EXPECT_EQ(toolOutput(run.result.out, c.tool), printed);
}
