/*
 * Checks LibraryAbortGuard by running each case in a forked child and collecting its exit code and
 * standard error. While a guard lives, abort or exit ends the process with the guard's code, and
 * the guard's text follows whatever was printed before. Once the guard is gone, exit keeps its own
 * code, and so does a process forked under the guard.
 */
#include "console/LibraryAbort.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Ended {
  int exitCode = -1; // 128 + the signal number when a signal ended it
  std::string err;
};

// Runs `body` in a child process, standard error into a pipe.
template <typename Body> Ended inChild(Body body) {
  int err[2];
  if (::pipe(err) != 0)
    return Ended();
  // Flushing first keeps buffered output from being written twice, once by each process.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(err[1], 2);
    ::close(err[0]);
    ::close(err[1]);
    body();
    ::_exit(0);
  }
  ::close(err[1]);
  Ended ended;
  char buffer[256];
  // The parent closed its write end first, so this read ends once the child ends. Reading before
  // waitpid keeps a child that fills the pipe from blocking forever.
  for (ssize_t got; (got = ::read(err[0], buffer, sizeof buffer)) > 0;)
    ended.err.append(buffer, static_cast<size_t>(got));
  ::close(err[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A signal would give 128 plus its number. The abort case expects 9, so under the guard the
  // abort became exit code 9.
  ended.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return ended;
}

const char* const kLines = "the stage failed\n";

} // namespace

TEST(LibraryAbortGuard, AnAbortOrAnExitUnderTheGuardEndsTheStage) {
  const struct Case {
    const char* name;
    void (*body)();
    int exitCode;
    std::string err;
  } cases[] = {
      {"abort",
       [] {
         const LibraryAbortGuard guard(kLines, 9);
         std::abort();
       },
       9, kLines},
      {"exit",
       [] {
         const LibraryAbortGuard guard(kLines, 9);
         std::fputs("the library's own line\n", stderr);
         std::exit(1);
       },
       9, std::string("the library's own line\n") + kLines},
      {"exit after the guard",
       [] {
         { const LibraryAbortGuard guard(kLines, 9); }
         std::exit(3);
       },
       3, ""},
      // A child forked under the guard (a reader's) ends by its own exit code.
      {"exit in a forked child",
       [] {
         const LibraryAbortGuard guard(kLines, 9);
         const pid_t child = ::fork();
         if (child == 0)
           std::exit(4);
         int status = 0;
         ::waitpid(child, &status, 0);
         ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
       },
       4, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ended ended = inChild(c.body);
    EXPECT_EQ(ended.exitCode, c.exitCode);
    EXPECT_EQ(ended.err, c.err);
  }
}
