#include "io/ReaderChild.h"

#include "io/ChildAllocator.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define OB_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OB_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

constexpr size_t kPage = 4096;
constexpr uint64_t kMiB = uint64_t(1) << 20;

// The first page of the shared file: what the child reports besides its result.
struct Control {
  std::atomic<uint32_t> memoryExhausted;
  uint32_t resultReady;
  uint64_t memoryBound;
  uint64_t resultBytes;
  char reason[2048];
};
static_assert(sizeof(Control) <= kPage, "the control block fits its page");

Control* controlOf(void* control) {
  return static_cast<Control*>(control);
}

void setAddressSpace(uint64_t bytes) {
#ifndef OB_ADDRESS_SANITIZER
  // AddressSanitizer reserves terabytes of address space for itself; there the program's
  // allocator alone keeps the bound.
  rlimit limit;
  if (::getrlimit(RLIMIT_AS, &limit) != 0)
    return;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? bytes : std::min<rlim_t>(bytes, limit.rlim_max);
  ::setrlimit(RLIMIT_AS, &limit);
#else
  (void)bytes;
#endif
}

void setTimeLimit(unsigned seconds) {
  // SIGXCPU at the bound; the hard limit a little later kills a child that ignores it.
  const rlimit limit = {seconds, seconds + 2};
  ::setrlimit(RLIMIT_CPU, &limit);
}

// The child never returns from here.
[[noreturn]] void beChild(pid_t parent, void* region, size_t regionBytes,
                          const ReaderLimits& limits,
                          const std::function<bool(ReaderChannel&)>& work);

std::string mebibytes(uint64_t bytes) {
  return std::to_string((bytes + kMiB - 1) / kMiB) + " MiB";
}

std::string signalEnding(int signal, unsigned seconds) {
  switch (signal) {
  case SIGSEGV:
    return "the reader crashed (segmentation fault)";
  case SIGBUS:
    return "the reader crashed (bus error)";
  case SIGILL:
    return "the reader crashed (illegal instruction)";
  case SIGFPE:
    return "the reader crashed (arithmetic exception)";
  case SIGABRT:
    return "the reader aborted (an abort or failed assertion inside its library)";
  case SIGXCPU:
    return "the reader took more than " + std::to_string(seconds) + " s of CPU time";
  case SIGKILL:
    return "the reader was killed";
  default:
    return "the reader was ended by signal " + std::to_string(signal) + " (" +
           ::strsignal(signal) + ")";
  }
}

double now() {
  timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// Waits for the child at most `seconds`; false when it was still running then.
bool waitFor(pid_t child, unsigned seconds, int* status) {
  const double deadline = now() + seconds;
  const int handle = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  for (;;) {
    const pid_t got = ::waitpid(child, status, WNOHANG);
    if (got == child)
      break;
    if (got < 0 && errno != EINTR) {
      *status = 0;
      break;
    }
    const double left = deadline - now();
    if (left <= 0) {
      if (handle >= 0)
        ::close(handle);
      return false;
    }
    if (handle >= 0) {
      pollfd ready = {handle, POLLIN, 0};
      ::poll(&ready, 1, static_cast<int>(std::min(left * 1000.0, 60000.0)) + 1);
    } else {
      ::usleep(1000); // kernels without pidfd: a short sleep between looks
    }
  }
  if (handle >= 0)
    ::close(handle);
  return true;
}

size_t roundUpToPage(size_t bytes) {
  return (bytes + kPage - 1) / kPage * kPage;
}

// The shared memory of one child: its control page, then room for the largest result the
// machine could hold. Nothing of it is taken before it is written, so the room costs
// address space only; it is shared anonymous memory, not a file, so that a file-size limit
// on the run does not apply to it.
void* reserveSharedRegion(size_t* bytes) {
  struct sysinfo machine;
  uint64_t room = uint64_t(64) << 30;
  if (::sysinfo(&machine) == 0)
    room = std::max<uint64_t>(uint64_t(machine.mem_unit) * (machine.totalram + machine.totalswap),
                              kMiB);
  room = std::min<uint64_t>(room, uint64_t(1) << 40);
  for (; room >= 64 * kMiB; room /= 2) {
    void* region = ::mmap(nullptr, kPage + room, PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (region != MAP_FAILED) {
      *bytes = kPage + room;
      return region;
    }
  }
  return nullptr;
}

} // namespace

struct ReaderChildAccess {
  static ReaderChannel channel(void* region, size_t bytes) { return ReaderChannel(region, bytes); }
};

void ReaderChannel::allowMemory(uint64_t bytes) {
  Control* control = controlOf(control_);
  control->memoryBound = bytes;
  // The shared region was mapped after the bound was reckoned: it is address space the
  // child has, not memory it takes (what it writes there, the bound includes).
  setAddressSpace(bytes > UINT64_MAX - reservedBytes_ ? UINT64_MAX : bytes + reservedBytes_);
  childalloc::setBudget(bytes, &control->memoryExhausted);
}

uint64_t ReaderChannel::memoryBound() const {
  return controlOf(control_)->memoryBound;
}

void* ReaderChannel::reserveResult(size_t bytes) {
  Control* control = controlOf(control_);
  if (bytes == 0 || control->resultBytes != 0)
    return nullptr;
  if (bytes > reservedBytes_ - kPage) {
    control->memoryExhausted = 1;
    return nullptr;
  }
  control->resultBytes = bytes;
  void* result = static_cast<char*>(control_) + kPage;
  // One call that takes all the pages costs far less than a fault for each.
  ::madvise(result, roundUpToPage(bytes), MADV_POPULATE_WRITE);
  return result;
}

void ReaderChannel::refuse(const std::string& reason) {
  Control* control = controlOf(control_);
  const size_t length = std::min(reason.size(), sizeof control->reason - 1);
  std::memcpy(control->reason, reason.data(), length);
  control->reason[length] = '\0';
}

namespace {

[[noreturn]] void beChild(pid_t parent, void* region, size_t regionBytes,
                          const ReaderLimits& limits,
                          const std::function<bool(ReaderChannel&)>& work) {
  Control* control = controlOf(region);
  // The child goes when the parent goes, whatever ends the parent.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent)
    ::_exit(1);
  // A reader that crashes leaves no core file in the user's folder.
  const rlimit noCore = {0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  setTimeLimit(limits.seconds);
  ReaderChannel channel = ReaderChildAccess::channel(region, regionBytes);
  if (limits.memoryBytes != 0)
    channel.allowMemory(limits.memoryBytes);
  bool done = false;
  try {
    done = work(channel);
  } catch (const std::bad_alloc&) {
    control->memoryExhausted = 1;
  } catch (const std::exception& error) {
    channel.refuse(error.what());
  } catch (...) {
    channel.refuse("the reader failed with an unknown error");
  }
  control->resultReady = done ? 1 : 0;
  std::fflush(nullptr);
  ::_exit(done ? 0 : 1);
}

} // namespace

ReaderOutcome runReaderChild(const ReaderLimits& limits,
                             const std::function<bool(ReaderChannel&)>& work) {
  ReaderOutcome outcome;
  size_t regionBytes = 0;
  void* region = reserveSharedRegion(&regionBytes);
  if (region == nullptr) {
    outcome.reason = std::string("cannot map shared memory for its reader: ") + std::strerror(errno);
    return outcome;
  }
  Control* control = controlOf(region);
  control->memoryBound = limits.memoryBytes;

  std::fflush(nullptr);
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child == 0)
    beChild(parent, region, regionBytes, limits, work);
  if (child < 0) {
    outcome.reason = std::string("cannot start its reader: ") + std::strerror(errno);
  } else {
    int status = 0;
    bool overTime = false;
    if (!waitFor(child, limits.seconds, &status)) {
      overTime = true;
      ::kill(child, SIGKILL);
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }
    const uint64_t bound = control->memoryBound;
    if (overTime) {
      outcome.reason = "the reader took longer than " + std::to_string(limits.seconds) + " s";
    } else if (control->memoryExhausted) {
      outcome.reason = "the reader ran out of its memory bound of " + mebibytes(bound);
    } else if (WIFSIGNALED(status)) {
      outcome.reason = signalEnding(WTERMSIG(status), limits.seconds);
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && control->resultReady == 1 &&
               control->resultBytes > 0 && control->resultBytes <= regionBytes - kPage) {
      outcome.done = true;
      outcome.result = static_cast<char*>(region) + kPage;
      outcome.resultBytes = control->resultBytes;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 1) {
      control->reason[sizeof control->reason - 1] = '\0';
      outcome.reason = control->reason;
    } else if (WIFEXITED(status)) {
      outcome.reason =
          "the reader ended the process with exit code " + std::to_string(WEXITSTATUS(status));
    }
  }
  // Only the result stays mapped; the control page and the unused rest of the region go.
  if (outcome.done) {
    const size_t kept = roundUpToPage(outcome.resultBytes);
    ::munmap(region, kPage);
    if (kPage + kept < regionBytes)
      ::munmap(static_cast<char*>(outcome.result) + kept, regionBytes - kPage - kept);
    // The child wrote the pages; mapping them here at once costs less than a fault for each.
    ::madvise(outcome.result, kept, MADV_POPULATE_WRITE);
  } else {
    ::munmap(region, regionBytes);
  }
  return outcome;
}

void releaseResult(void* result, size_t bytes) {
  if (result != nullptr)
    ::munmap(result, roundUpToPage(bytes));
}

namespace {

uint64_t addressSpaceNow() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  unsigned long long pages = 0;
  if (statm != nullptr) {
    if (std::fscanf(statm, "%llu", &pages) != 1)
      pages = 0;
    std::fclose(statm);
  }
  return pages * uint64_t(::sysconf(_SC_PAGESIZE));
}

uint64_t saturatingSum(std::initializer_list<uint64_t> terms) {
  uint64_t total = 0;
  for (uint64_t term : terms)
    total = term > UINT64_MAX - total ? UINT64_MAX : total + term;
  return total;
}

uint64_t saturatingProduct(uint64_t a, uint64_t b) {
  return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b;
}

// Beyond the address space of the process at the fork: the readers' fixed buffers, the
// libraries' lazily mapped data, and a stack and a malloc arena for each worker thread.
constexpr uint64_t kMargin = 256 * kMiB;
constexpr uint64_t kPerThread = 80 * kMiB;

} // namespace

ReaderLimits readerLimitsFor(uint64_t fileBytes, unsigned threads) {
  ReaderLimits limits;
  limits.memoryBytes =
      saturatingSum({addressSpaceNow(), kMargin, saturatingProduct(std::max(threads, 1u), kPerThread),
                     saturatingProduct(2, fileBytes)});
  // Ten seconds, and one more for every 4 MiB of the file: a reader that takes longer is
  // waiting for something or going round in circles.
  const uint64_t seconds = 10 + fileBytes / (4 * kMiB);
  limits.seconds = static_cast<unsigned>(std::min<uint64_t>(seconds, 24 * 3600));
  return limits;
}

uint64_t readingBoundFor(const ReaderLimits& limits, uint64_t fileBytes, uint64_t dataBytes,
                         uint64_t voxels) {
  // The reader's copy of the data, a converted copy, the float working image, the stored
  // image and its shared copy; a compressed file's own buffers.
  const uint64_t bound = saturatingSum({limits.memoryBytes, saturatingProduct(2, fileBytes),
                                        saturatingProduct(3, dataBytes), saturatingProduct(8, voxels)});
  struct sysinfo machine;
  if (::sysinfo(&machine) != 0)
    return bound;
  const uint64_t memory = saturatingProduct(machine.mem_unit, machine.totalram + machine.totalswap);
  return std::min(bound, std::max(limits.memoryBytes, memory));
}
