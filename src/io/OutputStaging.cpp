#include "io/OutputStaging.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::string directoryPart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string filePart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string describe(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

// --- Removing the folder, also from a signal handler: system calls only. ---

struct DirectoryEntry64 {
  ino64_t inode;
  off64_t offset;
  unsigned short length;
  unsigned char type;
  char name[1];
};

bool isDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

void removeFolder(const char* folder) {
  const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    // Removing entries while listing them may skip some: list again until nothing is left.
    for (bool removedAny = true; removedAny;) {
      removedAny = false;
      ::lseek(fd, 0, SEEK_SET);
      alignas(8) char buffer[4096];
      for (;;) {
        const long bytes = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (bytes <= 0)
          break;
        for (long at = 0; at < bytes;) {
          const auto* entry = reinterpret_cast<const DirectoryEntry64*>(buffer + at);
          if (!isDotOrDotDot(entry->name) && ::unlinkat(fd, entry->name, 0) == 0)
            removedAny = true;
          at += entry->length;
        }
      }
    }
    ::close(fd);
  }
  ::rmdir(folder);
}

// --- The folder of the one write in progress, removed when a signal ends the process. ---

constexpr int kEndingSignals[] = {SIGHUP,  SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ,
                                  SIGSEGV, SIGBUS, SIGABRT, SIGFPE,  SIGILL};
constexpr size_t kSignalCount = std::size(kEndingSignals);

char activeFolder[PATH_MAX + 1];
volatile sig_atomic_t folderActive = 0;
// What an abort() inside the writer says before the process ends with the failed tool's
// exit code: the write failed, and nothing beside the output was touched.
char abortLines[2 * PATH_MAX];
size_t abortLinesLength = 0;
constexpr int kWriteFailedExitCode = 9;
// While files are being moved the folder holds what a failed move puts back: a signal that
// arrives then ends the process only when the moves are done.
volatile sig_atomic_t moving = 0;
volatile sig_atomic_t deferredSignal = 0;
struct sigaction previousAction[kSignalCount];
bool handlerInstalled[kSignalCount];

// --- Messages held back while a staged write runs, printed with the user's names. ---

constexpr size_t kNameRoom = 2 * PATH_MAX;
struct NameReplacement {
  char from[kNameRoom];
  size_t fromLength = 0;
  char to[kNameRoom];
  size_t toLength = 0;
};
// Longest first: the staged file, then the folder's names for its companions, then the
// folder itself.
NameReplacement replacements[3];
constexpr size_t kReplacementCount = std::size(replacements);
size_t longestName = 0;
int savedStream[2] = {-1, -1}; // standard output and error as they were
int heldText[2] = {-1, -1};    // what was printed on them; error's is -1 when it shares output's
volatile sig_atomic_t holdingMessages = 0;

bool setReplacement(NameReplacement* replacement, const std::string& from, const std::string& to) {
  if (from.size() > kNameRoom || to.size() > kNameRoom)
    return false;
  std::memcpy(replacement->from, from.data(), from.size());
  replacement->fromLength = from.size();
  std::memcpy(replacement->to, to.data(), to.size());
  replacement->toLength = to.size();
  return true;
}

void writeAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t put = ::write(fd, data, length);
    if (put < 0 && errno == EINTR)
      continue;
    if (put <= 0)
      return;
    data += put;
    length -= static_cast<size_t>(put);
  }
}

// Copies what `source` holds to `target` with every staged name replaced; system calls only,
// so that a signal handler can do it too.
void copyReplacing(int source, int target) {
  constexpr size_t kChunk = 1 << 16;
  static char buffer[kChunk + kNameRoom];
  size_t held = 0;
  off_t offset = 0;
  bool end = false;
  while (!end || held > 0) {
    if (!end) {
      const ssize_t got = ::pread(source, buffer + held, kChunk, offset);
      if (got <= 0) {
        end = true;
      } else {
        held += static_cast<size_t>(got);
        offset += got;
      }
    }
    // A name that may go on in the next chunk waits for it.
    size_t at = 0, plain = 0;
    while (at < held && (end || held - at >= longestName)) {
      const NameReplacement* found = nullptr;
      for (size_t i = 0; i < kReplacementCount && found == nullptr; ++i)
        if (replacements[i].fromLength <= held - at &&
            std::memcmp(buffer + at, replacements[i].from, replacements[i].fromLength) == 0)
          found = &replacements[i];
      if (found == nullptr) {
        ++at;
        continue;
      }
      writeAll(target, buffer + plain, at - plain);
      writeAll(target, found->to, found->toLength);
      at += found->fromLength;
      plain = at;
    }
    writeAll(target, buffer + plain, at - plain);
    std::memmove(buffer, buffer + at, held - at);
    held -= at;
  }
}

// Puts standard output and error back and prints what they held; system calls only.
void printHeldMessages() {
  for (int stream = 0; stream < 2; ++stream) {
    if (savedStream[stream] >= 0) {
      ::dup2(savedStream[stream], stream + 1);
      ::close(savedStream[stream]);
      savedStream[stream] = -1;
    }
  }
  for (int stream = 0; stream < 2; ++stream) {
    if (heldText[stream] >= 0) {
      copyReplacing(heldText[stream], stream + 1);
      ::close(heldText[stream]);
      heldText[stream] = -1;
    }
  }
}

void endBySignal(int signal) {
  struct sigaction standard = {};
  standard.sa_handler = SIG_DFL;
  ::sigaction(signal, &standard, nullptr);
  ::raise(signal); // delivered when the handler returns; a fault recurs at once
}

bool arrivesFromOutside(int signal) {
  return signal == SIGHUP || signal == SIGINT || signal == SIGQUIT || signal == SIGTERM ||
         signal == SIGPIPE || signal == SIGXFSZ;
}

void onEndingSignal(int signal) {
  if (moving && arrivesFromOutside(signal)) {
    deferredSignal = signal;
    return;
  }
  // The process ends now: what it held back comes first.
  if (holdingMessages) {
    holdingMessages = 0;
    printHeldMessages();
  }
  if (moving) {
    // A fault cannot wait; the folder then stays, with what it holds.
    endBySignal(signal);
    return;
  }
  if (folderActive) {
    folderActive = 0;
    removeFolder(activeFolder);
    if (signal == SIGABRT && abortLinesLength > 0) {
      for (size_t done = 0; done < abortLinesLength;) {
        const ssize_t put = ::write(2, abortLines + done, abortLinesLength - done);
        if (put <= 0)
          break;
        done += static_cast<size_t>(put);
      }
      ::_exit(kWriteFailedExitCode);
    }
  }
  endBySignal(signal);
}

void watchSignals(const std::string& folder, const std::string& lines) {
  if (folderActive || folder.size() > PATH_MAX)
    return;
  std::memcpy(activeFolder, folder.c_str(), folder.size() + 1);
  abortLinesLength = lines.size() <= sizeof abortLines ? lines.size() : 0;
  std::memcpy(abortLines, lines.data(), abortLinesLength);
  folderActive = 1;
  struct sigaction handler = {};
  handler.sa_handler = onEndingSignal;
  sigfillset(&handler.sa_mask);
  for (size_t i = 0; i < kSignalCount; ++i) {
    // Only a signal that would end the process now is taken over; one that the caller
    // ignores or handles stays so. An abort() inside the writer is the write's failure,
    // whatever the caller would make of it.
    const bool writeFailure = kEndingSignals[i] == SIGABRT && abortLinesLength > 0;
    handlerInstalled[i] = ::sigaction(kEndingSignals[i], nullptr, &previousAction[i]) == 0 &&
                          (previousAction[i].sa_handler == SIG_DFL || writeFailure) &&
                          ::sigaction(kEndingSignals[i], &handler, nullptr) == 0;
  }
}

void unwatchSignals(const std::string& folder) {
  if (!folderActive || folder != activeFolder)
    return;
  folderActive = 0;
  for (size_t i = 0; i < kSignalCount; ++i)
    if (handlerInstalled[i])
      ::sigaction(kEndingSignals[i], &previousAction[i], nullptr);
}

// --- Moving the written files into place. ---

unsigned uniqueCounter = 0;

std::string uniqueSuffix() {
  return std::to_string(::getpid()) + "-" + std::to_string(++uniqueCounter);
}

// A second name for `file` in `directory`, under which a replaced file can be put back;
// empty when the file system cannot give one (the move then goes on without it).
std::string keepAside(const std::string& file, const std::string& directory) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = directory + ".ob4console-previous-" + uniqueSuffix();
    if (::link(file.c_str(), name.c_str()) == 0)
      return name;
    if (errno != EEXIST)
      break;
  }
  return std::string();
}

bool copyBytes(int from, int to) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got == 0)
      return true;
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(to, buffer + done, static_cast<size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR)
          continue;
        return false;
      }
      done += put;
    }
  }
}

// For a destination on another file system than the folder (reached through a symbolic
// link): a copy beside the destination, then a rename over it.
bool copyOver(const std::string& staged, const OutputDestination& to, std::string* error) {
  const int from = ::open(staged.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) {
    *error = describe("Cannot replace " + to.path, errno);
    return false;
  }
  std::string copy;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    copy = directoryPart(to.path) + ".ob4console-" + uniqueSuffix();
    fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST)
      break;
  }
  if (fd < 0) {
    *error = describe(copy, errno);
    ::close(from);
    return false;
  }
  bool ok = copyBytes(from, fd) && (!to.exists || ::fchmod(fd, to.mode) == 0);
  int failure = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  ::close(from);
  if (ok && ::rename(copy.c_str(), to.path.c_str()) != 0) {
    ok = false;
    failure = errno;
  }
  if (!ok) {
    ::unlink(copy.c_str());
    *error = describe("Cannot replace " + to.path, failure);
  }
  return ok;
}

struct Move {
  std::string from;
  OutputDestination to;
  std::string previous; // the replaced file's second name, or empty
};

void putBack(const std::vector<Move>& moved) {
  for (auto move = moved.rbegin(); move != moved.rend(); ++move) {
    if (!move->previous.empty())
      ::rename(move->previous.c_str(), move->to.path.c_str());
    else if (!move->to.exists)
      ::unlink(move->to.path.c_str());
  }
}

} // namespace

OutputDestination resolveOutputName(const std::string& name) {
  OutputDestination result;
  if (name.empty()) {
    result.error = "No output file name";
    return result;
  }
  std::string path = name;
  for (int links = 0;; ++links) {
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0) {
      if (errno != ENOENT) {
        result.error = describe(path, errno);
        return result;
      }
      result.path = path;
      return result;
    }
    if (!S_ISLNK(status.st_mode)) {
      result.path = path;
      result.exists = true;
      result.regular = S_ISREG(status.st_mode);
      result.directory = S_ISDIR(status.st_mode);
      result.mode = status.st_mode & 07777;
      return result;
    }
    if (links == 40) {
      result.error = describe(name, ELOOP);
      return result;
    }
    std::string target(static_cast<size_t>(status.st_size > 0 ? status.st_size : PATH_MAX), '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0) {
      result.error = describe(path, errno);
      return result;
    }
    target.resize(static_cast<size_t>(length));
    path = target.size() > 0 && target[0] == '/' ? target : directoryPart(path) + target;
  }
}

OutputStaging::OutputStaging(const OutputDestination& destination, const std::string& abortLines,
                             const std::string& stagedName)
    : destination_(destination) {
  if (destination.path.empty()) {
    error_ = destination.error;
    return;
  }
  const std::string name = filePart(destination.path);
  if (name.empty() || name == "." || name == "..") {
    error_ = destination.path + " does not name a file";
    return;
  }
  const std::string directory = directoryPart(destination.path);
  std::string pattern = directory + ".ob4console-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    error_ = describe("Cannot create a folder in " + (directory.empty() ? "." : directory), errno);
    return;
  }
  folder_ = pattern;
  stagedFile_ = folder_ + "/" + (stagedName.empty() ? name : stagedName);
  watchSignals(folder_, abortLines);
}

OutputStaging::~OutputStaging() {
  release();
}

void OutputStaging::release() {
  if (folder_.empty())
    return;
  unwatchSignals(folder_);
  removeFolder(folder_.c_str());
  folder_.clear();
}

std::vector<std::string> OutputStaging::writtenFiles() const {
  std::vector<std::string> names;
  DIR* listing = ::opendir(folder_.c_str());
  if (listing == nullptr)
    return names;
  while (const dirent* entry = ::readdir(listing))
    if (!isDotOrDotDot(entry->d_name))
      names.emplace_back(entry->d_name);
  ::closedir(listing);
  const std::string own = filePart(stagedFile_);
  std::sort(names.begin(), names.end(), [&own](const std::string& a, const std::string& b) {
    return (a == own) != (b == own) ? b == own : a < b;
  });
  return names;
}

bool OutputStaging::commit(RenameFunction rename) {
  if (rename == nullptr)
    rename = ::rename;
  const std::vector<std::string> names = writtenFiles();
  const std::string own = filePart(stagedFile_);
  if (names.empty() || names.back() != own) {
    error_ = "The writer left no file " + destination_.path;
    return false;
  }
  // Every destination is checked before anything is moved, so that what is bound to fail
  // changes nothing.
  const std::string directory = directoryPart(destination_.path);
  std::vector<Move> moves;
  for (const std::string& name : names) {
    Move move;
    move.from = folder_ + "/" + name;
    move.to = name == own ? destination_ : resolveOutputName(directory + name);
    if (!move.to.error.empty()) {
      error_ = move.to.error;
      return false;
    }
    if (move.to.exists && !move.to.regular) {
      error_ = move.to.path + " is not a regular file";
      return false;
    }
    moves.push_back(std::move(move));
  }

  moving = 1;
  std::vector<Move> moved;
  bool ok = true;
  for (Move& move : moves) {
    if (move.to.exists) {
      ::chmod(move.from.c_str(), move.to.mode);
      const bool beside = directoryPart(move.to.path) == directory;
      move.previous = keepAside(move.to.path, beside ? folder_ + "/" : directoryPart(move.to.path));
    }
    bool placed = rename(move.from.c_str(), move.to.path.c_str()) == 0;
    if (!placed) {
      if (errno == EXDEV)
        placed = copyOver(move.from, move.to, &error_);
      else
        error_ = describe("Cannot replace " + move.to.path, errno);
    }
    if (!placed) {
      if (!move.previous.empty())
        ::unlink(move.previous.c_str());
      putBack(moved);
      ok = false;
      break;
    }
    moved.push_back(move);
  }
  if (ok)
    for (const Move& move : moved)
      if (!move.previous.empty() && move.previous.compare(0, folder_.size(), folder_) != 0)
        ::unlink(move.previous.c_str());
  moving = 0;
  if (deferredSignal)
    onEndingSignal(deferredSignal);
  release();
  return ok;
}

namespace {

// A file descriptor that is none of the three standard streams (one of which may be closed).
int aboveStandardStreams(int fd) {
  if (fd < 0 || fd > 2)
    return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return moved;
}

class SignalsBlocked {
public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &previous_);
  }
  ~SignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

private:
  sigset_t previous_;
};

} // namespace

StagedMessages::StagedMessages(const OutputStaging& staging, const std::string& givenName) {
  if (!staging.ready() || holdingMessages)
    return;
  const std::string directory = directoryPart(staging.destination().path);
  const std::string folderAlone = directory.empty()      ? "."
                                  : directory.size() > 1 ? directory.substr(0, directory.size() - 1)
                                                         : directory;
  if (!setReplacement(&replacements[0], staging.stagedFile(), givenName) ||
      !setReplacement(&replacements[1], staging.folder() + "/", directory) ||
      !setReplacement(&replacements[2], staging.folder(), folderAlone))
    return;
  longestName = 0;
  for (const NameReplacement& replacement : replacements)
    longestName = std::max(longestName, replacement.fromLength);

  std::fflush(stdout);
  std::fflush(stderr);
  const SignalsBlocked blocked;
  struct stat output, error;
  const bool shared = ::fstat(1, &output) == 0 && ::fstat(2, &error) == 0 &&
                      output.st_dev == error.st_dev && output.st_ino == error.st_ino;
  for (int stream = 0; stream < 2; ++stream) {
    const bool joins = stream == 1 && shared && heldText[0] >= 0;
    const int text = joins
                         ? heldText[0]
                         : aboveStandardStreams(::memfd_create("ob4console-messages", MFD_CLOEXEC));
    const int saved = text < 0 ? -1 : ::fcntl(stream + 1, F_DUPFD_CLOEXEC, 3);
    if (saved < 0 || ::dup2(text, stream + 1) < 0) {
      if (saved >= 0)
        ::close(saved);
      if (text >= 0 && !joins)
        ::close(text);
      continue;
    }
    savedStream[stream] = saved;
    if (!joins)
      heldText[stream] = text;
    holding_ = true;
  }
  holdingMessages = holding_;
}

StagedMessages::~StagedMessages() {
  if (!holding_)
    return;
  std::fflush(stdout);
  std::fflush(stderr);
  const SignalsBlocked blocked;
  if (holdingMessages) {
    holdingMessages = 0;
    printHeldMessages();
  }
}
