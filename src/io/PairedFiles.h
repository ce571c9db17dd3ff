#pragma once

#include <string>

// The files that a reader finds beside the file named by its format's own layout, not by
// a name in a header: the other file of an Analyze pair, and the voxel file of a Stimulate
// header that names none.

// For an Analyze pair named by one of its files (.hdr or .img, also with .gz), the other
// file's name beside it, as the NIfTI library spells it for that name: compressed as the
// file named is when such a file is there, else the other way. Empty for any other name,
// or when neither is there.
std::string analyzePartner(const std::string& file);

// The reason `file` is refused for a file its reader would take beside it by layout (see
// above), under the rule for the data files that headers name; empty when there is none or
// the rule holds.
std::string pairedFileReason(const std::string& file);
