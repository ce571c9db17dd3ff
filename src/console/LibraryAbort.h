#pragma once

#include <string>

// A library that meets a damaged file may call abort() instead of reporting an error
// (GDCM asserts on a truncated DICOM file). While a guard lives, such an abort ends the
// process with `lines` on standard error and `exitCode`, as any other failure of the
// same stage would; nothing has been written by then.
class LibraryAbortGuard {
public:
  LibraryAbortGuard(const std::string& lines, int exitCode);
  ~LibraryAbortGuard();
  LibraryAbortGuard(const LibraryAbortGuard&) = delete;
  LibraryAbortGuard& operator=(const LibraryAbortGuard&) = delete;

private:
  bool installed_ = false;
};
