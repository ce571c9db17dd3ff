#pragma once

#include <atomic>
#include <cstddef>

// While the readers are asked whether they can read a file, none of them needs a block
// larger than the file itself: GDCM's probe parses the whole file as DICOM and allocates
// whatever lengths it finds there, gigabytes for a few damaged bytes. While this is not 0,
// the program's operator new refuses (std::bad_alloc) any block larger than it.
extern std::atomic<std::size_t> probeAllocationLimit;
