#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Image readers parse untrusted bytes with libraries that can crash, abort, spin, wait for
// ever or take all memory on a damaged file. runReaderChild runs such work in a forked
// child under limits, so that whatever happens there ends as a failed load with a reason,
// and the result comes back through shared memory.

// What the child may take.
struct ReaderLimits {
  // Address space, in bytes, until the child raises it (ReaderChannel::allowMemory); 0: no
  // limit.
  uint64_t memoryBytes = 0;
  // Wall-clock and CPU time, in seconds.
  unsigned seconds = 0;
};

// The child's side of the hand-over.
class ReaderChannel {
public:
  // Raises the address-space bound to `bytes`, once the child knows what it has to read.
  void allowMemory(uint64_t bytes);
  // The bound in effect.
  uint64_t memoryBound() const;
  // `bytes` bytes of shared memory for the result, zero-filled; null when they cannot be had.
  void* reserveResult(size_t bytes);
  // The reason the child refuses its work, printed by the parent.
  void refuse(const std::string& reason);

private:
  friend struct ReaderChildAccess;
  ReaderChannel(void* region, size_t bytes) : control_(region), reservedBytes_(bytes) {}
  void* control_;
  size_t reservedBytes_;
};

struct ReaderOutcome {
  bool done = false;
  // When not done: why, for the "Cannot read" line; empty when the child reported it itself
  // (or there is nothing to say, as for a file no reader takes).
  std::string reason;
  // When done: the result, mapped shared and writable, `resultBytes` long, page-aligned.
  // It stays mapped until releaseResult.
  void* result = nullptr;
  size_t resultBytes = 0;
};

// Runs `work` in a child process under `limits` and waits for it. `work` returns true
// when it has written its result into the channel; it may print, and throw anything
// (itk errors are printed as usual, a lack of memory is the memory bound). Standard
// output and error are flushed before the fork and before the child ends, so the log
// keeps its order. No child outlives the call, nor the parent.
ReaderOutcome runReaderChild(const ReaderLimits& limits,
                             const std::function<bool(ReaderChannel&)>& work);

// Unmaps a result that is no longer wanted.
void releaseResult(void* result, size_t bytes);

// The limits for reading a file of `fileBytes` bytes with `threads` worker threads, before
// its header is read: the address space the process has now, a margin for the readers' own
// buffers and each thread, and twice the file; time from the file's size.
ReaderLimits readerLimitsFor(uint64_t fileBytes, unsigned threads);

// The address space to allow once the header announces `dataBytes` bytes of voxel data
// (all components, in the file's own type) and `voxels` voxels.
uint64_t readingBoundFor(const ReaderLimits& limits, uint64_t fileBytes, uint64_t dataBytes,
                         uint64_t voxels);
