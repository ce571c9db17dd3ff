#include "console/LibraryAbort.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

// The handler may use system calls only: the text is ready before the library runs.
char failureLines[8192];
size_t failureLength = 0;
volatile sig_atomic_t failureExitCode = 0;
struct sigaction previousAction;

void endAsFailure(int) {
  for (size_t done = 0; done < failureLength;) {
    const ssize_t put = ::write(2, failureLines + done, failureLength - done);
    if (put <= 0)
      break;
    done += static_cast<size_t>(put);
  }
  ::_exit(failureExitCode);
}

} // namespace

LibraryAbortGuard::LibraryAbortGuard(const std::string& lines, int exitCode) {
  failureLength = lines.size() < sizeof failureLines ? lines.size() : sizeof failureLines;
  std::memcpy(failureLines, lines.data(), failureLength);
  failureExitCode = exitCode;
  struct sigaction handler = {};
  handler.sa_handler = endAsFailure;
  sigfillset(&handler.sa_mask);
  installed_ = ::sigaction(SIGABRT, &handler, &previousAction) == 0;
}

LibraryAbortGuard::~LibraryAbortGuard() {
  if (installed_)
    ::sigaction(SIGABRT, &previousAction, nullptr);
}
