#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// The program's operator new (io/LargeBlocks.cpp) also serves the reader child: it keeps
// the child's memory bound for the blocks it hands out, and it can tell a buffer that a
// reader left partly unfilled.
namespace childalloc {

// While `bytes` is not 0, a large block that would take the live total of large blocks
// beyond it is refused with std::bad_alloc, and *exhausted is set to 1.
void setBudget(uint64_t bytes, std::atomic<uint32_t>* exhausted);

// From now on every new block of at least `smallestBytes` bytes is filled with the 8-byte
// `pattern` and remembered, until stopWatching. A reader writes over the whole of a buffer
// it fills from a file.
void startWatching(uint64_t pattern, std::size_t smallestBytes);

// Ends the watch; true when any watched block still held a whole aligned word of the
// pattern when it was freed or now. That is a hint, not a proof: data may hold the word.
bool stopWatching();

} // namespace childalloc
