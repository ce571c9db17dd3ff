/*
 * Takes the data file names out of a Stimulate header as ITK's reader would:
 * stimulateDataFileNames splits the text at each newline and hands every line to
 * stimulateDataFileName, which looks only at the line's first kStimulateLongestLine characters.
 */
#include "io/StimulateLines.h"

#include <algorithm>

const char* const kStimulateFieldsFirst[14] = {
    "numDim",     "dim",      "origin",          "extent",     "fov",
    "interval",   "dataType", "displayRange",    "fidName",    "sdtOrient",
    "dsplyThres", "endian",   "mapParmFileName", "mapTypeName"};

std::optional<std::string> stimulateDataFileName(const std::string& line) {
  const std::string read = line.substr(0, kStimulateLongestLine);
  // A line holding an earlier field's name anywhere, even inside its own value, gives no name.
  for (const char* field : kStimulateFieldsFirst)
    if (read.find(field) != std::string::npos)
      return std::nullopt;
  const size_t colon = read.find(':');
  if (read.find("stimFileName") == std::string::npos || colon == std::string::npos)
    return std::nullopt;
  // With nothing but blanks after the colon, find gives npos, clamped to size: an empty name.
  const size_t start = std::min(read.find_first_not_of(' ', colon + 1), read.size());
  return read.substr(start);
}

std::vector<std::string> stimulateDataFileNames(const std::string& headerText) {
  std::vector<std::string> names;
  for (size_t at = 0; at < headerText.size();) {
    const size_t end = std::min(headerText.find('\n', at), headerText.size());
    if (const auto name = stimulateDataFileName(headerText.substr(at, end - at)))
      names.push_back(*name);
    at = end + 1;
  }
  return names;
}
