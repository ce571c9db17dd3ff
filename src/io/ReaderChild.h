#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Image readers parse untrusted bytes with libraries that can crash, abort, spin, wait for
// ever or take all memory on a damaged file. runReaderChild runs such work in a forked
// child under limits, so that whatever happens there ends as a failed load with a reason.
// The child hands back a small description through shared memory and its bulk data (the
// voxels) by one copy straight from its memory into the parent's (through the socket
// between them where the system forbids that).

// What the child may take.
struct ReaderLimits {
  // Memory, in bytes, beyond what the process holds when the child starts, until the child
  // raises it (ReaderChannel::allowMemory); 0: no limit.
  uint64_t memoryBytes = 0;
  // Wall-clock and CPU time, in seconds, until the child raises it (ReaderChannel::allowTime).
  unsigned seconds = 0;
  // The most the child may raise the time to; no more than `seconds` when smaller.
  unsigned longestSeconds = 0;
  // The bulk data comes through the socket between the two, as where the system forbids
  // reading another process's memory (tests use it to cover that way).
  bool bulkThroughSocket = false;
};

// The child's side of the hand-over.
class ReaderChannel {
public:
  // Raises the memory bound to `bytes`, once the child knows what it has to read.
  void allowMemory(uint64_t bytes);
  // The bound in effect.
  uint64_t memoryBound() const;
  // Raises the wall-clock and CPU time bound to `seconds` (at most the limits' longest) for
  // the rest of the work; the parent watches the new bound.
  void allowTime(unsigned seconds);
  // Hands the result to the parent: `description` (at most kLongestDescription bytes) and
  // `bulkBytes` bytes at `bulk`, which must stay as they are until this returns. True when
  // the parent took them.
  bool deliver(const std::string& description, const void* bulk, size_t bulkBytes);
  // The reason the child refuses its work, printed by the parent.
  void refuse(const std::string& reason);

  static constexpr size_t kLongestDescription = 60 * 1024;

private:
  friend struct ReaderChildAccess;
  ReaderChannel(void* shared, int parent, uint64_t addressSpaceBase)
      : shared_(shared), parent_(parent), addressSpaceBase_(addressSpaceBase) {}
  void* shared_;
  int parent_;
  uint64_t addressSpaceBase_;
};

// Where the parent wants the bulk data of a result with this description: a buffer of
// `bulkBytes` bytes, or null to refuse the result (then `reason` says why).
using BulkDestination =
    std::function<void*(const std::string& description, size_t bulkBytes, std::string* reason)>;

struct ReaderOutcome {
  bool done = false;
  // When not done: why, for the "Cannot read" line; empty when the child reported it itself
  // (or there is nothing to say, as for a file no reader takes).
  std::string reason;
  // When done: the child's description; the bulk data is in the destination's buffer.
  std::string description;
};

// Runs `work` in a child process under `limits` and waits for it. `work` returns true
// when it has delivered its result; it may print, and throw anything (a lack of memory is
// the memory bound). Standard output and error are flushed before the fork and before the
// child ends, so the log keeps its order. No child outlives the call, nor the parent.
ReaderOutcome runReaderChild(const ReaderLimits& limits,
                             const std::function<bool(ReaderChannel&)>& work,
                             const BulkDestination& destination);

// Called in every reader child just before it ends by itself (with a result, a refusal or
// an error), for a harness that watches what the child did: the fuzz targets take its
// coverage from there. Null: nothing is called.
void setReaderChildEnding(void (*ending)());

// The limits for reading a file of `fileBytes` bytes with `threads` worker threads, before
// its header is read: a margin for the readers' own buffers and for each thread, and twice
// the file; time from the file's size, which the header may raise up to the time for as
// many bytes as the machine's memory and swap hold.
ReaderLimits readerLimitsFor(uint64_t fileBytes, unsigned threads);

// The memory to allow once the header announces `dataBytes` bytes of voxel data
// (all components, in the file's own type) and `voxels` voxels.
uint64_t readingBoundFor(const ReaderLimits& limits, uint64_t fileBytes, uint64_t dataBytes,
                         uint64_t voxels);

// The time to allow once the header announces `dataBytes` bytes of voxel data: that for the
// larger of the file and the data, at most the limits' longest.
unsigned readingSecondsFor(const ReaderLimits& limits, uint64_t fileBytes, uint64_t dataBytes);
