#pragma once

#include <cstddef>
#include <functional>

// The number of workers forEachNode gives `count` items: ITK's global default thread
// count (set by -n), no more than there are items, at least 1.
unsigned int nodeWorkers(std::size_t count);

// Calls body(i, worker) once for every i in 0 .. count - 1 on ITK's worker threads, each
// worker taking the next i when it is free; `worker` is below nodeWorkers(count), so a body
// can keep scratch space per worker. The items must be independent of each other: the
// results are then those of a plain loop, whatever the thread count. The first exception
// a body throws stops the remaining items and is rethrown here.
void forEachNode(std::size_t count, const std::function<void(std::size_t, unsigned int)>& body);
