#include "cli/ImageToolRun.h"

#include "fixtures/TempDir.h"

ToolRun runImageTool(const std::string& tool,
                     const std::vector<std::pair<std::string, Volume>>& inputs,
                     const std::vector<std::string>& arguments, const std::string& extension) {
  TempDir folder;
  std::vector<std::string> commandLine;
  for (const auto& [option, volume] : inputs) {
    const std::string file = folder.file(option.substr(1) + "." + extension);
    writeVolume<uint8_t>(file, volume.size, volume.voxels, volume.spacing);
    commandLine.push_back(option);
    commandLine.push_back(file);
  }
  ToolRun run;
  run.outputFile = folder.file("out." + extension);
  commandLine.insert(commandLine.end(), {"-a", tool, "-o", run.outputFile});
  commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
  run.result = runOb4console(commandLine);
  run.written = fileExists(run.outputFile);
  if (run.written)
    run.output = readVolume(run.outputFile);
  return run;
}

ToolRun runOnImage(const std::string& tool, const Volume& image,
                   const std::vector<std::string>& arguments) {
  return runImageTool(tool, {{"-i", image}}, arguments);
}

Volume constantVolume(Size3 size, uint8_t value) {
  return {size, std::vector<uint8_t>(static_cast<size_t>(size[0]) * size[1] * size[2], value)};
}

std::string toolOutput(const std::string& out, const std::string& tool) {
  const std::string executing = "\nExecuting: " + tool + "\n";
  const size_t start = out.find(executing);
  if (start == std::string::npos)
    return "(no \"Executing: " + tool + "\" line)";
  const size_t from = start + executing.size();
  const size_t end = out.find("Execution time:", from);
  return out.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

std::string withOutputName(std::string text, const std::string& outputFile) {
  for (size_t at = text.find("OUT"); at != std::string::npos;
       at = text.find("OUT", at + outputFile.size()))
    text.replace(at, 3, outputFile);
  return text;
}
