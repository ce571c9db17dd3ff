#include "ChildCoverage.h"

#include "io/ReaderChild.h"

#include <sanitizer/common_interface_defs.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <pthread.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

// The fuzzer's 8-bit edge counters of this program, as the linker bounds their section.
extern "C" uint8_t __start___sancov_cntrs[];
extern "C" uint8_t __stop___sancov_cntrs[];

namespace {

struct ChildReport {
  std::atomic<int32_t> child;
  std::atomic<uint32_t> sanitizerReport;
  std::atomic<uint32_t> countersTaken;
  uint8_t counters[1];
};

ChildReport* report = nullptr;

size_t counterBytes() {
  return static_cast<size_t>(__stop___sancov_cntrs - __start___sancov_cntrs);
}

void takeCounters() {
  std::memcpy(report->counters, __start___sancov_cntrs, counterBytes());
  report->countersTaken = 1;
}

void sanitizerReported() {
  report->sanitizerReport = 1;
}

} // namespace

void watchReaderChildren() {
  void* shared = ::mmap(nullptr, sizeof(ChildReport) + counterBytes(), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) {
    std::perror("cannot map the memory shared with the reader children");
    std::abort();
  }
  report = static_cast<ChildReport*>(shared);
  setReaderChildEnding(takeCounters);
  // The fuzzer's own death callback stays in the parent; a child tells its sanitizer
  // report through the shared memory instead.
  ::pthread_atfork(nullptr, nullptr, [] {
    report->child = ::getpid();
    __sanitizer_set_death_callback(sanitizerReported);
  });
}

void beforeReaderChild() {
  report->child = 0;
  report->sanitizerReport = 0;
  report->countersTaken = 0;
}

std::string afterReaderChild() {
  if (report->countersTaken) {
    uint8_t* counters = __start___sancov_cntrs;
    for (size_t i = 0, n = counterBytes(); i < n; ++i)
      counters[i] = std::max(counters[i], report->counters[i]);
    std::memset(report->counters, 0, counterBytes());
  }
  if (report->sanitizerReport)
    return "a sanitizer reported an error in the reader child (its report is above)";
  // Reaped, it is no child of ours any more. (The sanitizers' symbolizer is one that stays.)
  const pid_t child = report->child;
  int status = 0;
  if (child != 0 && !(::waitpid(child, &status, WNOHANG) == -1 && errno == ECHILD))
    return "the reader child outlived the load";
  return "";
}
