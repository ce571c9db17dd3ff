// Image buffers come from operator new. On the virtual machines this program runs on,
// the first touch of each 4 KiB page of a fresh buffer costs more than filling it, so
// blocks of a few megabytes and more are asked for as transparent huge pages: a 256^3
// volume then takes eight page faults instead of four thousand. Every block is still
// malloc's, released by the standard operator delete.

#include "io/ProbeAllocationLimit.h"

#include <cstdlib>
#include <new>
#include <sys/mman.h>

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kLargeBlock = 4 * kHugePage;
constexpr std::size_t kPage = 4096;

void* hugePageBlock(std::size_t size) {
  void* block = nullptr;
  if (posix_memalign(&block, kHugePage, size) != 0)
    return nullptr;
  // Only advice: where the kernel gives no huge pages the block works as any other.
  ::madvise(block, (size + kPage - 1) & ~(kPage - 1), MADV_HUGEPAGE);
  return block;
}

} // namespace

void* operator new(std::size_t size) {
  const std::size_t limit = probeAllocationLimit.load(std::memory_order_relaxed);
  if (limit != 0 && size > limit)
    throw std::bad_alloc();
  if (size >= kLargeBlock)
    if (void* block = hugePageBlock(size))
      return block;
  for (;;) {
    if (void* block = std::malloc(size != 0 ? size : 1))
      return block;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr)
      throw std::bad_alloc();
    handler();
  }
}

// The other forms go the same way, so that every block goes back the way it came
// whichever form took it (allocation checkers compare the two).
void* operator new[](std::size_t size) {
  return ::operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return ::operator new(size, std::nothrow);
}

void operator delete(void* block) noexcept {
  std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}

void operator delete[](void* block) noexcept {
  std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
