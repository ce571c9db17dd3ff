#pragma once

#include <string>

// A library that meets a damaged file may call abort() instead of reporting an error
// (GDCM asserts on a truncated DICOM file), or exit() (libjpeg's default error handler on a
// failed write). While a guard lives, such an end of the process ends it with `lines` on
// standard error and `exitCode`, as any other failure of the same stage would; a write in
// progress takes it over first, to remove what it had written.
class LibraryAbortGuard {
public:
  LibraryAbortGuard(const std::string& lines, int exitCode);
  ~LibraryAbortGuard();
  LibraryAbortGuard(const LibraryAbortGuard&) = delete;
  LibraryAbortGuard& operator=(const LibraryAbortGuard&) = delete;

private:
  bool installed_ = false;
};
