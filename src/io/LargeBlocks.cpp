// Image buffers come from operator new. On the virtual machines this program runs on,
// the first touch of each 4 KiB page of a fresh buffer costs more than filling it, so
// blocks of a few megabytes and more are asked for as transparent huge pages: a 256^3
// volume then takes eight page faults instead of four thousand. Every block is still
// malloc's, released by the standard operator delete.
//
// In the reader child the same operator new keeps the memory bound for large blocks and
// watches them for a reader that leaves part of its buffer unfilled (io/ChildAllocator.h).

#include "io/ChildAllocator.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <sys/mman.h>

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kHugeBlock = 4 * kHugePage;
constexpr std::size_t kPage = 4096;
// Blocks from this size on are counted against the child's bound. Smaller ones are the
// libraries' own bookkeeping, not image data.
constexpr std::size_t kLargeBlock = 64 * 1024;

void* hugePageBlock(std::size_t size) {
  void* block = nullptr;
  if (posix_memalign(&block, kHugePage, size) != 0)
    return nullptr;
  // Only advice: where the kernel gives no huge pages the block works as any other.
  ::madvise(block, (size + kPage - 1) & ~(kPage - 1), MADV_HUGEPAGE);
  return block;
}

// --- The child's memory bound. ---

std::atomic<uint64_t> budget{0};
std::atomic<int64_t> largeBytesInUse{0};
std::atomic<std::atomic<uint32_t>*> exhaustedFlag{nullptr};

bool withinBudget(std::size_t size) {
  const uint64_t limit = budget.load(std::memory_order_relaxed);
  if (limit == 0 || size < kLargeBlock)
    return true;
  const int64_t inUse = largeBytesInUse.load(std::memory_order_relaxed);
  if (inUse < 0 || uint64_t(inUse) + size <= limit)
    return true;
  if (std::atomic<uint32_t>* flag = exhaustedFlag.load())
    flag->store(1);
  return false;
}

// --- Watching large blocks for what a reader left unfilled. ---

struct WatchedBlock {
  void* block;
  std::size_t size;
};
constexpr std::size_t kWatchSlots = 256;
WatchedBlock watched[kWatchSlots];
std::size_t watchedCount = 0;
std::atomic<bool> watching{false};
std::atomic<bool> patternSeen{false};
uint64_t watchPattern = 0;
std::size_t smallestWatched = kLargeBlock;
std::atomic_flag watchLock = ATOMIC_FLAG_INIT;

struct WatchGuard {
  WatchGuard() {
    while (watchLock.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~WatchGuard() { watchLock.clear(std::memory_order_release); }
};

void fillWithPattern(void* block, std::size_t size) {
  uint64_t* word = static_cast<uint64_t*>(block);
  const std::size_t words = size / sizeof(uint64_t);
  for (std::size_t i = 0; i < words; ++i)
    word[i] = watchPattern;
  std::memcpy(word + words, &watchPattern, size % sizeof(uint64_t));
}

bool holdsPattern(const void* block, std::size_t size) {
  const uint64_t* word = static_cast<const uint64_t*>(block);
  const std::size_t words = size / sizeof(uint64_t);
  bool found = false;
  for (std::size_t i = 0; i < words; ++i)
    found |= word[i] == watchPattern;
  return found;
}

void watchNewBlock(void* block, std::size_t size) {
  if (!watching.load(std::memory_order_relaxed) || size < smallestWatched)
    return;
  WatchGuard guard;
  if (watchedCount == kWatchSlots)
    return;
  fillWithPattern(block, size);
  watched[watchedCount++] = {block, size};
}

void forgetBlock(void* block) {
  if (!watching.load(std::memory_order_relaxed))
    return;
  WatchGuard guard;
  for (std::size_t i = 0; i < watchedCount; ++i) {
    if (watched[i].block == block) {
      if (holdsPattern(block, watched[i].size))
        patternSeen = true;
      watched[i] = watched[--watchedCount];
      return;
    }
  }
}

void release(void* block) noexcept {
  if (block == nullptr)
    return;
  forgetBlock(block);
  if (budget.load(std::memory_order_relaxed) != 0) {
    const std::size_t usable = malloc_usable_size(block);
    if (usable >= kLargeBlock)
      largeBytesInUse -= int64_t(usable);
  }
  std::free(block);
}

void* allocate(std::size_t size) {
  if (!withinBudget(size))
    throw std::bad_alloc();
  void* block = size >= kHugeBlock ? hugePageBlock(size) : nullptr;
  while (block == nullptr) {
    block = std::malloc(size != 0 ? size : 1);
    if (block != nullptr)
      break;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) {
      if (size >= kLargeBlock)
        if (std::atomic<uint32_t>* flag = exhaustedFlag.load())
          flag->store(1);
      throw std::bad_alloc();
    }
    handler();
  }
  if (budget.load(std::memory_order_relaxed) != 0) {
    const std::size_t usable = malloc_usable_size(block);
    if (usable >= kLargeBlock)
      largeBytesInUse += int64_t(usable);
  }
  watchNewBlock(block, size);
  return block;
}

} // namespace

namespace childalloc {

void setBudget(uint64_t bytes, std::atomic<uint32_t>* exhausted) {
  exhaustedFlag = exhausted;
  budget = bytes;
}

void startWatching(uint64_t pattern, std::size_t smallestBytes) {
  WatchGuard guard;
  watchPattern = pattern;
  smallestWatched = std::max<std::size_t>(smallestBytes, sizeof(uint64_t));
  watchedCount = 0;
  patternSeen = false;
  watching = true;
}

bool stopWatching() {
  WatchGuard guard;
  for (std::size_t i = 0; i < watchedCount; ++i)
    if (holdsPattern(watched[i].block, watched[i].size))
      patternSeen = true;
  watchedCount = 0;
  watching = false;
  return patternSeen;
}

} // namespace childalloc

void* operator new(std::size_t size) {
  return allocate(size);
}

// The other forms go the same way, so that every block goes back the way it came
// whichever form took it (allocation checkers compare the two).
void* operator new[](std::size_t size) {
  return allocate(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return ::operator new(size, std::nothrow);
}

void operator delete(void* block) noexcept {
  release(block);
}

void operator delete(void* block, std::size_t) noexcept {
  release(block);
}

void operator delete[](void* block) noexcept {
  release(block);
}

void operator delete[](void* block, std::size_t) noexcept {
  release(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept {
  release(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept {
  release(block);
}
