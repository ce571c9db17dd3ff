// The whole image loader, reader child included, on any bytes as a file of one format
// family: OB_FUZZ_EXTENSIONS names the family's file endings ('|' between them) and the
// input's first byte picks one. A reader that crashes, aborts, spins or waits on a damaged
// file only fails the load; what must hold is the program's side: the parent neither
// crashes nor hangs, no child stays behind, a loaded image holds its own size and says
// where it came from, and the program's own code in the child passes the sanitizers.
//
// A file that loads is loaded a second time, the parent's free memory (which the child
// inherits) filled with bytes and laid out otherwise first: two images that differ are a
// reader that used memory it never filled. Only this second load pays for the filling,
// whose pages every fork makes copy-on-write again: most inputs never load once.
// And it is loaded without its last byte: a file that then still loads, of the same size but
// with other voxels, had a reader make up data that the file lacks (unless the byte was a
// digit, which a text format rightly reads as a shorter number). Either is a file read wrong
// while the load reported success.
//
// The child's copy of the coverage counters is handed back before it ends and merged
// into the fuzzer's, so that the checks the child runs guide the search.

#include "ChildCoverage.h"
#include "FuzzInputFile.h"

#include "framework/ImageWithInfo.h"
#include "io/ImageIoFactories.h"
#include "io/ImageLoading.h"

#include "itkMultiThreaderBase.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <optional>
#include <string>
#include <vector>

namespace {

std::vector<std::string> familyEndings() {
  std::vector<std::string> endings;
  const std::string all = OB_FUZZ_EXTENSIONS;
  for (size_t start = 0;;) {
    const size_t bar = all.find('|', start);
    endings.push_back(all.substr(start, bar - start));
    if (bar == std::string::npos)
      return endings;
    start = bar + 1;
  }
}

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "fuzz_load: %s\n", what);
  std::abort();
}

// Leaves free memory in the parent's heap, in blocks of the sizes readers take, holding
// `junk`: the child's blocks come from there. Where `shifted`, a block stays taken while
// the child runs, so that its blocks lie elsewhere and pointers in them differ too.
void* spoilFreeMemory(unsigned char junk, bool shifted) {
  void* kept = shifted ? std::malloc(3000) : nullptr;
  std::vector<void*> blocks;
  for (size_t size = 16; size <= (size_t(256) << 10); size *= 2)
    for (size_t extra : {size_t(0), size / 2}) {
      void* block = std::malloc(size + extra);
      std::memset(block, junk, size + extra);
      blocks.push_back(block);
    }
  for (void* block : blocks)
    std::free(block);
  return kept;
}

struct Load {
  bool loaded = false;
  ImageWithInfo slot;
};

// Where `junk` is empty, free memory stays as earlier inputs left it.
Load load(const std::string& file, std::optional<unsigned char> junk = std::nullopt,
          bool shifted = false) {
  void* kept = junk ? spoilFreeMemory(*junk, shifted) : nullptr;
  beforeReaderChild();
  Load result;
  result.loaded = loadImageItkFactory(file.c_str(), &result.slot);
  std::free(kept);
  const std::string childFault = afterReaderChild();
  if (!childFault.empty())
    finding(childFault.c_str());
  return result;
}

bool sameSize(const ImageWithInfo& a, const ImageWithInfo& b) {
  return a.itkImage->GetLargestPossibleRegion() == b.itkImage->GetLargestPossibleRegion();
}

bool sameVoxels(const ImageWithInfo& a, const ImageWithInfo& b) {
  return sameSize(a, b) &&
         std::memcmp(a.itkImage->GetBufferPointer(), b.itkImage->GetBufferPointer(),
                     a.itkImage->GetPixelContainer()->Size()) == 0;
}

bool sameImages(const ImageWithInfo& a, const ImageWithInfo& b) {
  const StoredImage* x = a.itkImage.GetPointer();
  const StoredImage* y = b.itkImage.GetPointer();
  return a.info == b.info && sameVoxels(a, b) && x->GetSpacing() == y->GetSpacing() &&
         x->GetOrigin() == y->GetOrigin() && x->GetDirection() == y->GetDirection();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Freed memory stays in the heap, where the next child finds it, instead of going back
  // to the system and coming again as zeros.
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  registerImageIoFactories();
  itk::MultiThreaderBase::SetGlobalMaximumNumberOfThreads(1);
  itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(1);
  watchReaderChildren();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::string> endings = familyEndings();
  if (size == 0)
    return 0;
  const std::string name = "input" + endings[data[0] % endings.size()];
  const std::string file = writeFuzzInput(name.c_str(), data + 1, size - 1);

  const Load first = load(file);
  if (!first.loaded)
    return 0;
  const StoredImage* image = first.slot.itkImage.GetPointer();
  const StoredImage::SizeType extent = image->GetLargestPossibleRegion().GetSize();
  const size_t voxels = extent[0] * extent[1] * extent[2];
  if (voxels == 0 || image->GetPixelContainer()->Size() != voxels)
    finding("a loaded image does not hold its own size");
  if (first.slot.info.compare(0, 11 + file.size(), "File name: " + file) != 0)
    finding("a loaded image's info text does not name its file");
  const Load second = load(file, 0xa5, true);
  if (!second.loaded)
    finding("a file that loaded once did not load again");
  if (!sameImages(first.slot, second.slot))
    finding("a file loaded twice gave two images: its reader used memory it never filled");
  // A text format reads a last digit cut off as a shorter number, rightly.
  const bool endsInDigit = data[size - 1] >= '0' && data[size - 1] <= '9';
  if (size > 2 && !endsInDigit) {
    const std::string cut = writeFuzzInput(name.c_str(), data + 1, size - 2);
    const Load shorter = load(cut);
    if (shorter.loaded && sameSize(first.slot, shorter.slot) &&
        !sameVoxels(first.slot, shorter.slot))
      finding("a file without its last byte loaded with other voxels: its reader made up data");
  }
  return 0;
}
