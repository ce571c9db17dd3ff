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
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <sys/uio.h>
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

constexpr uint64_t kMiB = uint64_t(1) << 20;

// The shared page of one child: what the child reports besides its bulk data.
struct Control {
  std::atomic<uint32_t> memoryExhausted;
  // The time bound in effect, in seconds, raised by the child.
  std::atomic<uint32_t> seconds;
  uint32_t resultReady;
  // Set by the child as it ends by its own way: any other exit is a library's.
  uint32_t endedItself;
  uint64_t memoryBound;
  uint64_t descriptionBytes;
  uint64_t bulkAddress;
  uint64_t bulkBytes;
  char reason[2048];
};
constexpr size_t kSharedBytes = 64 * 1024;
static_assert(sizeof(Control) + ReaderChannel::kLongestDescription <= kSharedBytes,
              "the description fits beside the control block");

Control* controlOf(void* shared) {
  return static_cast<Control*>(shared);
}

char* descriptionArea(void* shared) {
  return static_cast<char*>(shared) + sizeof(Control);
}

// Address space beyond what the child had when it started.
void setAddressSpace(uint64_t base, uint64_t bytes) {
#ifndef OB_ADDRESS_SANITIZER
  bytes = bytes > UINT64_MAX - base ? UINT64_MAX : base + bytes;
  // AddressSanitizer reserves terabytes of address space for itself; there the program's
  // allocator alone keeps the bound.
  rlimit limit;
  if (::getrlimit(RLIMIT_AS, &limit) != 0)
    return;
  limit.rlim_cur =
      limit.rlim_max == RLIM_INFINITY ? bytes : std::min<rlim_t>(bytes, limit.rlim_max);
  ::setrlimit(RLIMIT_AS, &limit);
#else
  (void)base;
  (void)bytes;
#endif
}

// SIGXCPU at `seconds` of CPU time; the hard limit a little beyond `most` kills a child that
// ignores it, and is as far as the child can raise the bound later.
bool setTimeLimit(unsigned seconds, unsigned most) {
  rlimit limit;
  if (::getrlimit(RLIMIT_CPU, &limit) != 0)
    return false;
  const rlim_t hard = std::min<rlim_t>(limit.rlim_max, rlim_t(most) + 2);
  limit.rlim_cur = std::min<rlim_t>(seconds, hard);
  limit.rlim_max = hard;
  return ::setrlimit(RLIMIT_CPU, &limit) == 0;
}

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
    return "the reader was ended by signal " + std::to_string(signal) + " (" + ::strsignal(signal) +
           ")";
  }
}

double now() {
  timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// Over the socket between parent and child; a peer that has gone makes it fail, not end
// the process by SIGPIPE.
bool writeAll(int fd, const void* bytes, size_t count) {
  const char* at = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t put = ::send(fd, at, count, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR)
      continue;
    if (put <= 0)
      return false;
    at += put;
    count -= static_cast<size_t>(put);
  }
  return true;
}

// The parent's view of one child: its process, the socket to it and the time it has left,
// under the bound that the child may raise up to `longest` seconds.
class ChildWatch {
public:
  ChildWatch(pid_t child, int fromChild, const std::atomic<uint32_t>& seconds, unsigned longest)
      : child_(child), fromChild_(fromChild), start_(now()), seconds_(seconds), longest_(longest),
        handle_(static_cast<int>(::syscall(SYS_pidfd_open, child, 0))) {}
  ~ChildWatch() {
    if (handle_ >= 0)
      ::close(handle_);
  }
  ChildWatch(const ChildWatch&) = delete;
  ChildWatch& operator=(const ChildWatch&) = delete;

  // Reads `count` bytes from the child's socket within its time; false when it ends
  // first (the child has gone) or the time is up.
  bool readAll(void* bytes, size_t count) {
    char* at = static_cast<char*>(bytes);
    while (count > 0) {
      pollfd ready = {fromChild_, POLLIN, 0};
      if (!pollWithin(&ready, 1))
        return false;
      const ssize_t got = ::read(fromChild_, at, count);
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0)
        return false;
      at += got;
      count -= static_cast<size_t>(got);
    }
    return true;
  }

  // Waits until the child has ended; false when its time is up first.
  bool waitForEnd() {
    for (;;) {
      const pid_t got = ::waitpid(child_, &status_, WNOHANG);
      if (got == child_ || (got < 0 && errno != EINTR))
        return true;
      if (handle_ >= 0) {
        pollfd ended = {handle_, POLLIN, 0};
        if (!pollWithin(&ended, 1))
          return false;
      } else if (now() >= deadline()) {
        overTime_ = true;
        return false;
      } else {
        ::usleep(1000); // kernels without pidfd: a short sleep between looks
      }
    }
  }

  bool overTime() const { return overTime_; }
  int status() const { return status_; }
  // The bound in effect; what the child reports is taken no further than it may go.
  unsigned seconds() const { return std::min<unsigned>(seconds_.load(), longest_); }

private:
  double deadline() const { return start_ + seconds(); }

  // A poll that ends at the old deadline looks again under a bound raised meanwhile.
  bool pollWithin(pollfd* fds, nfds_t count) {
    for (;;) {
      const double left = deadline() - now();
      if (left <= 0) {
        overTime_ = true;
        return false;
      }
      const int timeout = static_cast<int>(std::min(left * 1000.0, 60000.0)) + 1;
      const int got = ::poll(fds, count, timeout);
      if (got > 0)
        return true;
      if (got < 0 && errno != EINTR)
        return false;
    }
  }

  pid_t child_;
  int fromChild_;
  double start_;
  const std::atomic<uint32_t>& seconds_;
  unsigned longest_;
  int handle_;
  int status_ = 0;
  bool overTime_ = false;
};

// Copies the child's bulk data straight from its memory; false when the system does not
// allow it (the socket is then the way).
bool copyFromChild(pid_t child, void* to, uint64_t from, size_t bytes) {
  size_t done = 0;
  while (done < bytes) {
    iovec local = {static_cast<char*>(to) + done, bytes - done};
    iovec remote = {reinterpret_cast<void*>(from + done), bytes - done};
    const ssize_t got = ::process_vm_readv(child, &local, 1, &remote, 1, 0);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

// The two ends of the socket between parent and child, closed with the object.
struct Link {
  int parentEnd = -1;
  int childEnd = -1;
  Link() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
      parentEnd = ends[0];
      childEnd = ends[1];
    }
  }
  ~Link() {
    closeEnd(parentEnd);
    closeEnd(childEnd);
  }
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;
  static void closeEnd(int& end) {
    if (end >= 0)
      ::close(end);
    end = -1;
  }
};

} // namespace

struct ReaderChildAccess {
  static ReaderChannel channel(void* shared, int parent) {
    return ReaderChannel(shared, parent, addressSpaceNow());
  }
};

void ReaderChannel::allowMemory(uint64_t bytes) {
  Control* control = controlOf(shared_);
  control->memoryBound = bytes;
  setAddressSpace(addressSpaceBase_, bytes);
  childalloc::setBudget(bytes, &control->memoryExhausted);
}

uint64_t ReaderChannel::memoryBound() const {
  return controlOf(shared_)->memoryBound;
}

void ReaderChannel::allowTime(unsigned seconds) {
  Control* control = controlOf(shared_);
  rlimit limit;
  if (seconds <= control->seconds || ::getrlimit(RLIMIT_CPU, &limit) != 0)
    return;
  // The hard limit set at the start holds the most the bound may come to.
  if (limit.rlim_max != RLIM_INFINITY)
    seconds = static_cast<unsigned>(
        std::min<rlim_t>(seconds, limit.rlim_max > 2 ? limit.rlim_max - 2 : 0));
  if (seconds > control->seconds && setTimeLimit(seconds, seconds))
    control->seconds = seconds;
}

bool ReaderChannel::deliver(const std::string& description, const void* bulk, size_t bulkBytes) {
  Control* control = controlOf(shared_);
  if (description.size() > kLongestDescription) {
    refuse("its reader's description of the image is too long");
    return false;
  }
  std::memcpy(descriptionArea(shared_), description.data(), description.size());
  control->descriptionBytes = description.size();
  control->bulkAddress = reinterpret_cast<uint64_t>(bulk);
  control->bulkBytes = bulkBytes;
  if (!writeAll(parent_, "r", 1))
    return false;
  char answer = 0;
  for (;;) {
    const ssize_t got = ::read(parent_, &answer, 1);
    if (got < 0 && errno == EINTR)
      continue;
    if (got != 1)
      return false;
    break;
  }
  if (answer == 'p')
    return writeAll(parent_, bulk, bulkBytes);
  return answer == 'c';
}

void ReaderChannel::refuse(const std::string& reason) {
  Control* control = controlOf(shared_);
  const size_t length = std::min(reason.size(), sizeof control->reason - 1);
  std::memcpy(control->reason, reason.data(), length);
  control->reason[length] = '\0';
}

namespace {

void (*childEnding)() = nullptr;

// The child never returns from here.
[[noreturn]] void beChild(pid_t parent, void* shared, int parentLink, const ReaderLimits& limits,
                          const std::function<bool(ReaderChannel&)>& work) {
  Control* control = controlOf(shared);
  // The child goes when the parent goes, whatever ends the parent.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent)
    ::_exit(1);
  // A fault or an abort ends the child as the signal's own ending, whatever handler the
  // parent (or a sanitizer) had installed, so that the parent can tell what happened; and
  // a signal that ends the run ends the child alone, leaving the parent's cleanup (of its
  // private folders) to the parent.
  for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGXCPU, SIGPIPE, SIGHUP, SIGINT,
                     SIGQUIT, SIGTERM}) {
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    ::sigaction(signal, &standard, nullptr);
  }
  // A reader that crashes leaves no core file in the user's folder.
  const rlimit noCore = {0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  setTimeLimit(limits.seconds, std::max(limits.seconds, limits.longestSeconds));
  ReaderChannel channel = ReaderChildAccess::channel(shared, parentLink);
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
  if (childEnding != nullptr)
    childEnding();
  control->endedItself = 1;
  std::fflush(nullptr);
  ::_exit(done ? 0 : 1);
}

} // namespace

void setReaderChildEnding(void (*ending)()) {
  childEnding = ending;
}

ReaderOutcome runReaderChild(const ReaderLimits& limits,
                             const std::function<bool(ReaderChannel&)>& work,
                             const BulkDestination& destination) {
  ReaderOutcome outcome;
  void* shared =
      ::mmap(nullptr, kSharedBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  Link link;
  if (shared == MAP_FAILED || link.parentEnd < 0) {
    outcome.reason = std::string("cannot prepare its reader: ") + std::strerror(errno);
    if (shared != MAP_FAILED)
      ::munmap(shared, kSharedBytes);
    return outcome;
  }
  Control* control = controlOf(shared);
  control->memoryBound = limits.memoryBytes;
  control->seconds = limits.seconds;

  std::fflush(nullptr);
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) {
    Link::closeEnd(link.parentEnd);
    beChild(parent, shared, link.childEnd, limits, work);
  }
  Link::closeEnd(link.childEnd);
  if (child < 0) {
    outcome.reason = std::string("cannot start its reader: ") + std::strerror(errno);
  } else {
    ChildWatch watch(child, link.parentEnd, control->seconds,
                     std::max(limits.seconds, limits.longestSeconds));
    char ready = 0;
    bool delivered = false;
    std::string refusal;
    if (watch.readAll(&ready, 1) && ready == 'r' &&
        control->descriptionBytes <= ReaderChannel::kLongestDescription) {
      const std::string description(descriptionArea(shared), control->descriptionBytes);
      const size_t bytes = control->bulkBytes;
      void* into = nullptr;
      try {
        into = destination(description, bytes, &refusal);
      } catch (const std::exception&) {
        refusal = "there is not enough memory for the image it holds";
      }
      if (into != nullptr) {
        if (!limits.bulkThroughSocket && copyFromChild(child, into, control->bulkAddress, bytes))
          delivered = writeAll(link.parentEnd, "c", 1);
        else
          delivered = writeAll(link.parentEnd, "p", 1) && watch.readAll(into, bytes);
        if (delivered)
          outcome.description = description;
      }
    }
    // Whatever the child still waits for, it has its answer now: the end of the link.
    Link::closeEnd(link.parentEnd);
    if (!watch.waitForEnd()) {
      ::kill(child, SIGKILL);
      while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    const int status = watch.status();
    if (watch.overTime()) {
      outcome.reason = "the reader took longer than " + std::to_string(watch.seconds()) + " s";
    } else if (control->memoryExhausted) {
      outcome.reason =
          "the reader ran out of its memory bound of " + mebibytes(control->memoryBound);
    } else if (WIFSIGNALED(status)) {
      outcome.reason = signalEnding(WTERMSIG(status), watch.seconds());
    } else if (!refusal.empty()) {
      outcome.reason = refusal;
    } else if (WIFEXITED(status) && control->endedItself != 1) {
      // A library called exit() (libjpeg's default error handler does), with whatever code.
      outcome.reason =
          "the reader ended the process with exit code " + std::to_string(WEXITSTATUS(status));
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && control->resultReady == 1 &&
               delivered) {
      outcome.done = true;
    } else if (WIFEXITED(status)) {
      control->reason[sizeof control->reason - 1] = '\0';
      outcome.reason = control->reason;
    }
    if (!outcome.done)
      outcome.description.clear();
  }
  ::munmap(shared, kSharedBytes);
  return outcome;
}

namespace {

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

// What the machine can hold at all: its memory and swap; 0 when unknown.
uint64_t machineMemory() {
  struct sysinfo machine;
  if (::sysinfo(&machine) != 0)
    return 0;
  return saturatingProduct(machine.mem_unit, machine.totalram + machine.totalswap);
}

// Ten seconds, and one more for every 4 MiB to read: a reader that takes longer is waiting
// for something or going round in circles.
unsigned secondsFor(uint64_t bytes) {
  return static_cast<unsigned>(std::min<uint64_t>(10 + bytes / (4 * kMiB), 24 * 3600));
}

} // namespace

ReaderLimits readerLimitsFor(uint64_t fileBytes, unsigned threads) {
  ReaderLimits limits;
  limits.memoryBytes = saturatingSum({kMargin, saturatingProduct(std::max(threads, 1u), kPerThread),
                                      saturatingProduct(2, fileBytes)});
  limits.seconds = secondsFor(fileBytes);
  // No reader takes in more data than the machine can hold.
  limits.longestSeconds = secondsFor(std::max(fileBytes, machineMemory()));
  return limits;
}

unsigned readingSecondsFor(const ReaderLimits& limits, uint64_t fileBytes, uint64_t dataBytes) {
  return std::min(secondsFor(std::max(fileBytes, dataBytes)),
                  std::max(limits.seconds, limits.longestSeconds));
}

uint64_t readingBoundFor(const ReaderLimits& limits, uint64_t fileBytes, uint64_t dataBytes,
                         uint64_t voxels) {
  // The reader's copy of the data, a converted copy, the float working image, the stored
  // image and its shared copy; a compressed file's own buffers.
  const uint64_t bound =
      saturatingSum({limits.memoryBytes, saturatingProduct(2, fileBytes),
                     saturatingProduct(3, dataBytes), saturatingProduct(8, voxels)});
  const uint64_t memory = machineMemory();
  if (memory == 0)
    return bound;
  return std::min(bound, std::max(limits.memoryBytes, memory));
}
