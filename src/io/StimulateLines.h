#pragma once

#include <optional>
#include <string>
#include <vector>

// How ITK's Stimulate reader reads a header (.spr): lines of at most 254 characters, each
// taken for the first field whose name it holds anywhere, in the reader's order, before
// the data file's name (stimFileName) is looked for; the value is what follows the colon,
// its leading blanks dropped and the rest kept as it stands.

// The data file names the header's lines give, as the reader takes them, in order.
std::vector<std::string> stimulateDataFileNames(const std::string& headerText);

// The data file name of one line, or none where the reader takes the line for another
// field or finds no colon.
std::optional<std::string> stimulateDataFileName(const std::string& line);

// The longest line the reader reads whole, and the fields it looks for before
// stimFileName.
inline constexpr size_t kStimulateLongestLine = 254;
extern const char* const kStimulateFieldsFirst[14];
