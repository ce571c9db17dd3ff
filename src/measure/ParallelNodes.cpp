#include "measure/ParallelNodes.h"

#include "itkMultiThreaderBase.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>

unsigned int nodeWorkers(std::size_t count) {
  const std::size_t threads = itk::MultiThreaderBase::GetGlobalDefaultNumberOfThreads();
  return static_cast<unsigned int>(std::max<std::size_t>(1, std::min(threads, count)));
}

void forEachNode(std::size_t count, const std::function<void(std::size_t, unsigned int)>& body) {
  const unsigned int workers = nodeWorkers(count);
  if (workers == 1) {
    for (std::size_t i = 0; i < count; ++i)
      body(i, 0);
    return;
  }
  // Items are handed out in small blocks: their costs differ (fits take more or fewer
  // iterations), so equal shares would leave threads idle, while single items would make
  // the workers contend for the counter when items are cheap.
  const std::size_t block = std::max<std::size_t>(1, count / (64 * std::size_t{workers}));
  std::atomic<std::size_t> next{0};
  std::mutex failureLock;
  std::exception_ptr failure;
  auto threader = itk::MultiThreaderBase::New();
  threader->SetNumberOfWorkUnits(workers);
  // ITK's pool drops an exception that leaves a work unit, so each is caught here.
  threader->ParallelizeArray(
      0, workers,
      [&](itk::SizeValueType worker) {
        try {
          for (std::size_t first = next.fetch_add(block); first < count;
               first = next.fetch_add(block)) {
            const std::size_t last = std::min(count, first + block);
            for (std::size_t i = first; i < last; ++i)
              body(i, static_cast<unsigned int>(worker));
          }
        } catch (...) {
          next = count;
          const std::lock_guard<std::mutex> hold(failureLock);
          if (!failure)
            failure = std::current_exception();
        }
      },
      nullptr);
  if (failure)
    std::rethrow_exception(failure);
}
