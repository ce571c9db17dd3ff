#include "io/OutputStaging.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <new>
#include <poll.h>
#include <pthread.h>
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
// The process that watches: a child forked from it inherits the handlers, not the write.
pid_t watchingProcess = 0;
// While files are being moved the folder holds what a failed move puts back: a signal that
// arrives then ends the process only when the moves are done.
volatile sig_atomic_t moving = 0;
volatile sig_atomic_t deferredSignal = 0;
struct sigaction previousAction[kSignalCount];
bool handlerInstalled[kSignalCount];

// --- Messages held back while a staged write runs, printed with the user's names. ---

// They are held in memory, which a thread of their own drains into from a pipe: a file, a
// memfd included, would be cut by a file-size limit, and a pipe alone fills up and then
// stops whoever prints. The memory is a chain of mapped chunks that only grows, so that a
// signal handler can read what the thread has put there while the thread goes on.
struct HeldChunk {
  std::atomic<HeldChunk*> next{nullptr};
  std::atomic<size_t> used{0};
  char* text() { return reinterpret_cast<char*>(this + 1); }
  const char* text() const { return reinterpret_cast<const char*>(this + 1); }
};
constexpr size_t kChunkBytes = size_t(1) << 20;
constexpr size_t kChunkRoom = kChunkBytes - sizeof(HeldChunk);
static_assert(std::atomic<size_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "signal handlers read the held text");

HeldChunk* newChunk() {
  void* memory =
      ::mmap(nullptr, kChunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? nullptr : new (memory) HeldChunk;
}

struct HeldStream {
  int pipe = -1; // read end, the drainer's until it has read the end
  HeldChunk* first = nullptr;
  HeldChunk* last = nullptr; // the drainer's
};

constexpr size_t kNameRoom = 2 * PATH_MAX;
struct NameReplacement {
  char from[kNameRoom];
  size_t fromLength = 0;
  char to[kNameRoom];
  size_t toLength = 0;
};
// Longest first: the staged file, the folder's stem of its companions when they are
// renamed, the folder's names for its companions, then the folder itself.
NameReplacement replacements[4];
size_t replacementCount = 0;
size_t longestName = 0;
int savedStream[2] = {-1, -1}; // standard output and error as they were
// What was printed on them; error's is unused when it shares output's pipe.
HeldStream heldText[2];
// The drainer closes the write end of this pipe when it has read every held stream to its end.
int drainerDone[2] = {-1, -1};
pthread_t drainer;
std::atomic<int> holdingMessages{0};

bool addReplacement(const std::string& from, const std::string& to) {
  if (from.empty() || from.size() > kNameRoom || to.size() > kNameRoom ||
      replacementCount == std::size(replacements))
    return false;
  NameReplacement* replacement = &replacements[replacementCount++];
  std::memcpy(replacement->from, from.data(), from.size());
  replacement->fromLength = from.size();
  std::memcpy(replacement->to, to.data(), to.size());
  replacement->toLength = to.size();
  longestName = std::max(longestName, from.size());
  return true;
}

void* drainHeldText(void*) {
  pollfd reading[2];
  HeldStream* streams[2];
  nfds_t count = 0;
  for (HeldStream& stream : heldText) {
    if (stream.pipe >= 0) {
      reading[count] = {stream.pipe, POLLIN, 0};
      streams[count++] = &stream;
    }
  }
  char discarded[4096];
  while (count > 0) {
    if (::poll(reading, count, -1) < 0)
      continue; // EINTR
    for (nfds_t i = 0; i < count;) {
      ssize_t got = 1;
      if (reading[i].revents != 0) {
        HeldStream& stream = *streams[i];
        if (stream.last != nullptr && stream.last->used.load() == kChunkRoom) {
          HeldChunk* chunk = newChunk();
          if (chunk != nullptr) {
            stream.last->next.store(chunk);
            stream.last = chunk;
          }
        }
        HeldChunk* chunk = stream.last;
        const size_t used = chunk == nullptr ? 0 : chunk->used.load();
        // Without memory for it, the text is read and lost rather than left to block.
        const bool room = chunk != nullptr && used < kChunkRoom;
        got = room ? ::read(stream.pipe, chunk->text() + used, kChunkRoom - used)
                   : ::read(stream.pipe, discarded, sizeof discarded);
        if (got > 0 && room)
          chunk->used.store(used + static_cast<size_t>(got));
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
          got = 1;
      }
      if (got > 0) {
        ++i;
        continue;
      }
      ::close(reading[i].fd);
      streams[i]->pipe = -1;
      reading[i] = reading[count - 1];
      streams[i] = streams[count - 1];
      --count;
    }
  }
  ::close(drainerDone[1]);
  drainerDone[1] = -1;
  return nullptr;
}

// Copies `length` bytes of the held text from `offset` on to `out`; gives how many there were.
size_t readHeld(const HeldChunk* chunk, size_t offset, char* out, size_t length) {
  size_t copied = 0;
  for (; chunk != nullptr && copied < length; chunk = chunk->next.load()) {
    const size_t used = chunk->used.load();
    if (offset >= used) {
      offset -= used;
      continue;
    }
    const size_t part = std::min(used - offset, length - copied);
    std::memcpy(out + copied, chunk->text() + offset, part);
    copied += part;
    offset = 0;
  }
  return copied;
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

// Copies the held text to `target` with every staged name replaced; system calls only, so
// that a signal handler can do it too.
void copyReplacing(const HeldChunk* source, int target) {
  constexpr size_t kPiece = 1 << 16;
  static char buffer[kPiece + kNameRoom];
  size_t held = 0;
  size_t offset = 0;
  bool end = false;
  while (!end || held > 0) {
    if (!end) {
      const size_t got = readHeld(source, offset, buffer + held, kPiece);
      end = got == 0;
      held += got;
      offset += got;
    }
    // A name that may go on in the next piece waits for it.
    size_t at = 0, plain = 0;
    while (at < held && (end || held - at >= longestName)) {
      const NameReplacement* found = nullptr;
      for (size_t i = 0; i < replacementCount && found == nullptr; ++i)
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

// Puts standard output and error back and prints what they held; system calls only. With
// the streams back, the pipes have no writer left and the drainer reads them to their end;
// a process that inherited one would keep it open, so the wait is bounded. Gives whether the
// drainer has ended.
bool printHeldMessages() {
  for (int stream = 0; stream < 2; ++stream) {
    if (savedStream[stream] >= 0) {
      ::dup2(savedStream[stream], stream + 1);
      ::close(savedStream[stream]);
      savedStream[stream] = -1;
    }
  }
  pollfd done = {drainerDone[0], POLLIN, 0};
  int ready = -1;
  while ((ready = ::poll(&done, 1, 5000)) < 0 && errno == EINTR) {
  }
  for (int stream = 0; stream < 2; ++stream)
    copyReplacing(heldText[stream].first, stream + 1);
  return ready > 0;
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

// The process ends while a write is in progress: what it held back comes first, then the
// folder goes. A library that ended the process itself (by abort() or exit()) failed the
// write: the process then ends with the write's failure lines and exit code.
void endWrite(bool libraryEnded) {
  if (holdingMessages.exchange(0))
    printHeldMessages();
  if (!folderActive)
    return;
  folderActive = 0;
  removeFolder(activeFolder);
  if (libraryEnded && abortLinesLength > 0) {
    writeAll(2, abortLines, abortLinesLength);
    ::_exit(kWriteFailedExitCode);
  }
}

void onEndingSignal(int signal) {
  if (moving && arrivesFromOutside(signal)) {
    deferredSignal = signal;
    return;
  }
  if (moving) {
    // A fault cannot wait; the folder then stays, with what it holds.
    if (holdingMessages.exchange(0))
      printHeldMessages();
  } else {
    endWrite(signal == SIGABRT);
  }
  endBySignal(signal);
}

// The program ends by _Exit: an exit() while a write is in progress comes from a library
// (libjpeg's default error handler calls it on a failed write).
void onExit() {
  if (!folderActive || moving || ::getpid() != watchingProcess)
    return;
  std::fflush(stdout);
  std::fflush(stderr);
  endWrite(true);
}

void watchSignals(const std::string& folder, const std::string& lines) {
  if (folderActive || folder.size() > PATH_MAX)
    return;
  static const bool exitWatched = std::atexit(onExit) == 0;
  (void)exitWatched;
  std::memcpy(activeFolder, folder.c_str(), folder.size() + 1);
  abortLinesLength = lines.size() <= sizeof abortLines ? lines.size() : 0;
  std::memcpy(abortLines, lines.data(), abortLinesLength);
  watchingProcess = ::getpid();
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
  // "image.hdr" for "y.nii.hdr": the companion "image.img" becomes "y.nii.img".
  const size_t dot = stagedName.find('.');
  if (dot != std::string::npos && dot > 0) {
    const size_t suffix = stagedName.size() - dot;
    if (name.size() > suffix && name.compare(name.size() - suffix, suffix, stagedName, dot) == 0) {
      stagedStem_ = stagedName.substr(0, dot + 1);
      finalStem_ = name.substr(0, name.size() - suffix + 1);
    }
  }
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

FolderRemovedOnSignal::FolderRemovedOnSignal(const std::string& folder) : folder_(folder) {
  watchSignals(folder_, std::string());
}

FolderRemovedOnSignal::~FolderRemovedOnSignal() {
  unwatchSignals(folder_);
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

std::string OutputStaging::finalName(const std::string& written) const {
  if (written == filePart(stagedFile_))
    return filePart(destination_.path);
  if (!stagedStem_.empty() && written.compare(0, stagedStem_.size(), stagedStem_) == 0)
    return finalStem_ + written.substr(stagedStem_.size());
  return written;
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
    move.to = name == own ? destination_ : resolveOutputName(directory + finalName(name));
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

// A drainer that did not end keeps what it holds, and messages are no longer held after it.
bool drainerLeft = false;

// Closes what holding the messages took, the drainer first when it has ended.
void releaseHeldText(bool drainerEnded) {
  if (!drainerEnded) {
    ::pthread_detach(drainer);
    drainerLeft = true;
    return;
  }
  ::pthread_join(drainer, nullptr);
  ::close(drainerDone[0]);
  drainerDone[0] = -1;
  for (HeldStream& stream : heldText) {
    for (HeldChunk* chunk = stream.first; chunk != nullptr;) {
      HeldChunk* next = chunk->next.load();
      ::munmap(chunk, kChunkBytes);
      chunk = next;
    }
    stream = HeldStream();
  }
}

} // namespace

StagedMessages::StagedMessages(const OutputStaging& staging, const std::string& givenName) {
  if (!staging.ready() || holdingMessages.load() || drainerLeft)
    return;
  const std::string directory = directoryPart(staging.destination().path);
  const std::string folderAlone = directory.empty()      ? "."
                                  : directory.size() > 1 ? directory.substr(0, directory.size() - 1)
                                                         : directory;
  replacementCount = 0;
  longestName = 0;
  const std::string& stem = staging.stagedStem();
  if (!addReplacement(staging.stagedFile(), givenName) ||
      (!stem.empty() &&
       !addReplacement(staging.folder() + "/" + stem, directory + staging.finalStem())) ||
      !addReplacement(staging.folder() + "/", directory) ||
      !addReplacement(staging.folder(), folderAlone))
    return;

  std::fflush(stdout);
  std::fflush(stderr);
  const SignalsBlocked blocked; // the drainer starts with every signal blocked, and keeps them so
  struct stat output, error;
  const bool shared = ::fstat(1, &output) == 0 && ::fstat(2, &error) == 0 &&
                      output.st_dev == error.st_dev && output.st_ino == error.st_ino;
  int writeEnd[2] = {-1, -1};
  for (int stream = 0; stream < 2; ++stream) {
    if (stream == 1 && shared && writeEnd[0] >= 0)
      break;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
      continue;
    ends[0] = aboveStandardStreams(ends[0]);
    ends[1] = aboveStandardStreams(ends[1]);
    HeldChunk* chunk = ends[0] >= 0 && ends[1] >= 0 ? newChunk() : nullptr;
    if (chunk == nullptr) {
      for (const int end : ends)
        if (end >= 0)
          ::close(end);
      continue;
    }
    heldText[stream] = {ends[0], chunk, chunk};
    writeEnd[stream] = ends[1];
  }
  const bool started = (writeEnd[0] >= 0 || writeEnd[1] >= 0) &&
                       ::pipe2(drainerDone, O_CLOEXEC) == 0 &&
                       (drainerDone[0] = aboveStandardStreams(drainerDone[0])) >= 0 &&
                       (drainerDone[1] = aboveStandardStreams(drainerDone[1])) >= 0 &&
                       ::pthread_create(&drainer, nullptr, drainHeldText, nullptr) == 0;
  if (started) {
    for (int stream = 0; stream < 2; ++stream) {
      const int source = writeEnd[stream] >= 0 ? writeEnd[stream] : shared ? writeEnd[0] : -1;
      const int saved = source < 0 ? -1 : ::fcntl(stream + 1, F_DUPFD_CLOEXEC, 3);
      if (saved < 0 || ::dup2(source, stream + 1) < 0) {
        if (saved >= 0)
          ::close(saved);
        continue;
      }
      savedStream[stream] = saved;
      holding_ = true;
    }
  }
  // From here on the pipes' only writers are the streams that hold them: when those are put
  // back, the drainer reads to the end.
  for (const int end : writeEnd)
    if (end >= 0)
      ::close(end);
  if (!started) {
    for (int end : drainerDone)
      if (end >= 0)
        ::close(end);
    drainerDone[0] = drainerDone[1] = -1;
    for (HeldStream& stream : heldText) {
      if (stream.pipe >= 0)
        ::close(stream.pipe);
      if (stream.first != nullptr)
        ::munmap(stream.first, kChunkBytes);
      stream = HeldStream();
    }
    return;
  }
  if (!holding_) {
    releaseHeldText(printHeldMessages());
    return;
  }
  holdingMessages = 1;
}

StagedMessages::~StagedMessages() {
  if (!holding_)
    return;
  std::fflush(stdout);
  std::fflush(stderr);
  const SignalsBlocked blocked;
  if (holdingMessages.exchange(0))
    releaseHeldText(printHeldMessages());
}
