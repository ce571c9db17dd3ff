#pragma once

#include "framework/ImageWithInfo.h"

#include <string>

// Whether the files that ITK's writer left in a staging folder hold `written` whole. Some
// of ITK's writers report success for a write that failed (a full disk among them), so
// nothing counts as written before this says so. It reads nothing outside the folder.
// `format` is the class name of the image IO that wrote the files: NIfTI and Stimulate
// files are compared byte for byte with the voxels where they lie in the file, every
// other format is read back through ITK (JPEG, being lossy, for its size only).
bool holdsImage(const std::string& stagedFile, const std::string& format,
                const StoredImage* written);

// A Stimulate header names its data file by the name it was written under: names
// `dataFile` there instead, the name the data file gets beside the output (a name without
// a folder, which readers take beside the header); a name that the header's line cannot
// hold as ITK's reader reads it is not written, and the line goes.
bool nameStimulateDataFile(const std::string& stagedHeader, const std::string& dataFile);

// Whether the `stimFileName` line of a Stimulate header reads back as `dataFile`.
bool stimulateHeaderCanName(const std::string& dataFile);

// The data file of a Stimulate header of that name.
std::string stimulateDataFile(const std::string& header);
