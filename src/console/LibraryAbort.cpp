#include "console/LibraryAbort.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace {

// The handler may use system calls only: the text is ready before the library runs.
char failureLines[8192];
size_t failureLength = 0;
volatile sig_atomic_t failureExitCode = 0;
struct sigaction previousAction;
// The process whose guard is up: a child forked from it inherits the exit handler only.
volatile pid_t guardedProcess = 0;

void endAsFailure(int) {
  for (size_t done = 0; done < failureLength;) {
    const ssize_t put = ::write(2, failureLines + done, failureLength - done);
    if (put <= 0)
      break;
    done += static_cast<size_t>(put);
  }
  ::_exit(failureExitCode);
}

// The program ends by _Exit: an exit() under the guard comes from a library, and is taken as
// the abort it stands for, so that whoever takes aborts over now (a write in progress, else
// the guard) ends the run.
void onExit() {
  if (guardedProcess == 0 || guardedProcess != ::getpid())
    return;
  std::fflush(stdout);
  std::fflush(stderr);
  sigset_t abortOnly;
  sigemptyset(&abortOnly);
  sigaddset(&abortOnly, SIGABRT);
  ::pthread_sigmask(SIG_UNBLOCK, &abortOnly, nullptr);
  ::raise(SIGABRT);
}

} // namespace

LibraryAbortGuard::LibraryAbortGuard(const std::string& lines, int exitCode) {
  static const bool exitWatched = std::atexit(onExit) == 0;
  failureLength = lines.size() < sizeof failureLines ? lines.size() : sizeof failureLines;
  std::memcpy(failureLines, lines.data(), failureLength);
  failureExitCode = exitCode;
  struct sigaction handler = {};
  handler.sa_handler = endAsFailure;
  sigfillset(&handler.sa_mask);
  installed_ = ::sigaction(SIGABRT, &handler, &previousAction) == 0;
  if (installed_ && exitWatched)
    guardedProcess = ::getpid();
}

LibraryAbortGuard::~LibraryAbortGuard() {
  if (!installed_)
    return;
  guardedProcess = 0;
  ::sigaction(SIGABRT, &previousAction, nullptr);
}
