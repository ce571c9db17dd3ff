// The reading that the loader's child does, on any bytes, as a file of one format
// (OB_FUZZ_EXTENSION, or OB_FUZZ_PACKED_EXTENSION when the input's first byte is odd), in
// this process, so that the program's own checks are covered and sanitized. It must not
// crash, hang, or read memory it should not; what it reads must have the size it reports.

#include "FuzzInputFile.h"

#include "io/ImageIoFactories.h"
#include "io/ImageReading.h"

#include "itkMultiThreaderBase.h"

#include <cstdlib>
#include <cstring>

#ifndef OB_FUZZ_PACKED_EXTENSION
#define OB_FUZZ_PACKED_EXTENSION OB_FUZZ_EXTENSION
#endif

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  registerImageIoFactories();
  // One thread: the fuzzer runs one input at a time and ITK's pool would only add noise.
  itk::MultiThreaderBase::SetGlobalMaximumNumberOfThreads(1);
  itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  // GDCM, asked before the other readers whether it can read the file, aborts on a
  // damaged DICOM file: one with the DICOM marker at its start or after the preamble. In the
  // program that ends the reader child only (a test in tests/cli shows it); here it would
  // end the fuzzer, so such inputs are left out.
  const auto markedAt = [&](size_t offset) {
    return size >= 1 + offset + 4 && std::memcmp(data + 1 + offset, "DICM", 4) == 0;
  };
  if (markedAt(0) || markedAt(128))
    return 0;
  const bool packed = (data[0] & 1) != 0;
  const std::string file = writeFuzzInput(
      packed ? "input" OB_FUZZ_PACKED_EXTENSION : "input" OB_FUZZ_EXTENSION, data + 1, size - 1);
  ImageRead read;
  std::string refusal;
  if (!readImageFile(file, file, &read, &refusal))
    return 0;
  const StoredImage::SizeType extent = read.image->GetLargestPossibleRegion().GetSize();
  if (read.image->GetPixelContainer()->Size() != extent[0] * extent[1] * extent[2] ||
      extent[0] * extent[1] * extent[2] == 0)
    std::abort();
  return 0;
}
