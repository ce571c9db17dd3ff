#include "io/ReaderChild.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include <sys/wait.h>

namespace {

// A bound far beyond what the work takes on a busy machine, unless `seconds` is given.
ReaderLimits shortLimits(unsigned seconds = 30) {
  ReaderLimits limits = readerLimitsFor(0, 2);
  limits.seconds = seconds;
  return limits;
}

void* takeAll(const std::string&, size_t bytes, std::string*) {
  static std::string buffer;
  buffer.assign(bytes, '\0');
  return buffer.data();
}

bool childrenLeft() {
  int status = 0;
  return ::waitpid(-1, &status, WNOHANG) != -1 || errno != ECHILD;
}

} // namespace

// The description and the bulk data come back whole, by either way.
TEST(ReaderChild, TheResultComesBackWhole) {
  std::string bulk(3 << 20, '\0');
  for (size_t i = 0; i < bulk.size(); ++i)
    bulk[i] = static_cast<char>(i * 7 + i / 4096);
  for (bool throughSocket : {false, true}) {
    ReaderLimits limits = shortLimits();
    limits.bulkThroughSocket = throughSocket;
    std::string received;
    const ReaderOutcome outcome = runReaderChild(
        limits,
        [&](ReaderChannel& channel) {
          return channel.deliver("voxels from the child", bulk.data(), bulk.size());
        },
        [&](const std::string&, size_t bytes, std::string*) -> void* {
          received.assign(bytes, 'x');
          return received.data();
        });
    ASSERT_TRUE(outcome.done) << outcome.reason;
    EXPECT_EQ(outcome.description, "voxels from the child");
    EXPECT_TRUE(received == bulk) << "through the socket: " << throughSocket;
    EXPECT_FALSE(childrenLeft());
  }
}

// A result the parent does not take fails with the parent's reason.
TEST(ReaderChild, ARefusedResultFails) {
  const ReaderOutcome outcome = runReaderChild(
      shortLimits(),
      [&](ReaderChannel& channel) { return channel.deliver("a 5-voxel image", "abc", 3); },
      [&](const std::string&, size_t, std::string* reason) -> void* {
        *reason = "its reader handed back an image that does not hold its own size";
        return nullptr;
      });
  EXPECT_FALSE(outcome.done);
  EXPECT_EQ(outcome.reason, "its reader handed back an image that does not hold its own size");
  EXPECT_FALSE(childrenLeft());
}

// Whatever ends the child without a result fails the work with a reason, and no child stays.
TEST(ReaderChild, EveryEndingWithoutAResultHasItsReason) {
  struct Case {
    const char* name;
    std::function<bool(ReaderChannel&)> work;
    std::string reason;
  };
  const Case cases[] = {
      {"signal",
       [](ReaderChannel&) {
         std::raise(SIGSEGV);
         return true;
       },
       "the reader crashed (segmentation fault)"},
      {"abort", [](ReaderChannel&) -> bool { std::abort(); },
       "the reader aborted (an abort or failed assertion inside its library)"},
      {"exit", [](ReaderChannel&) -> bool { std::exit(7); },
       "the reader ended the process with exit code 7"},
      // The codes the child itself ends with.
      {"exit 1", [](ReaderChannel&) -> bool { std::exit(1); },
       "the reader ended the process with exit code 1"},
      {"exit 0", [](ReaderChannel&) -> bool { std::exit(0); },
       "the reader ended the process with exit code 0"},
      {"exception", [](ReaderChannel&) -> bool { throw std::runtime_error("no such voxel type"); },
       "no such voxel type"},
      {"refusal",
       [](ReaderChannel& channel) {
         channel.refuse("its header is damaged");
         return false;
       },
       "its header is damaged"},
      {"silent failure", [](ReaderChannel&) { return false; }, ""},
      {"time",
       [](ReaderChannel&) {
         std::this_thread::sleep_for(std::chrono::seconds(30));
         return true;
       },
       "the reader took longer than 1 s"},
  };
  for (const Case& c : cases) {
    const bool timed = std::string(c.name) == "time";
    const auto start = std::chrono::steady_clock::now();
    const ReaderOutcome outcome = runReaderChild(shortLimits(timed ? 1 : 30), c.work, takeAll);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(outcome.done) << c.name;
    EXPECT_EQ(outcome.reason, c.reason) << c.name;
    EXPECT_LT(seconds, timed ? 5.0 : 25.0) << c.name;
    EXPECT_FALSE(childrenLeft()) << c.name;
  }
}

TEST(ReaderChild, MemoryBeyondTheBoundFailsTheWork) {
  const ReaderLimits limits = shortLimits();
  const ReaderOutcome outcome = runReaderChild(
      limits,
      [&](ReaderChannel& channel) -> bool {
        // Far more than the bound, in blocks the reader would take for voxels.
        const size_t block = size_t(64) << 20;
        for (uint64_t taken = 0; taken < 4 * channel.memoryBound(); taken += block)
          static_cast<char*>(::operator new(block))[0] = 1;
        return true;
      },
      takeAll);
  EXPECT_FALSE(outcome.done);
  const std::string expected = "the reader ran out of its memory bound of ";
  EXPECT_EQ(outcome.reason.compare(0, expected.size(), expected), 0) << outcome.reason;
  EXPECT_FALSE(childrenLeft());
}

// The bound grows with what the header announces, so that large files still load.
TEST(ReaderChild, TheReadingBoundFollowsTheAnnouncedData) {
  const uint64_t fileBytes = uint64_t(256) << 20;
  const ReaderLimits limits = readerLimitsFor(fileBytes, 4);
  EXPECT_GE(limits.memoryBytes, 2 * fileBytes);
  EXPECT_GE(limits.seconds, 10u + 64u);
  const uint64_t voxels = uint64_t(512) * 512 * 512;
  const uint64_t bound = readingBoundFor(limits, fileBytes, 2 * voxels, voxels);
  EXPECT_GE(bound, limits.memoryBytes + 6 * voxels);
  const ReaderOutcome outcome = runReaderChild(
      limits,
      [&](ReaderChannel& channel) {
        channel.allowMemory(bound);
        // The float working image of a 512^3 volume (address space is what the bound limits).
        char* bytes = new char[4 * voxels];
        std::memset(bytes, 1, 4096);
        return channel.deliver("large", bytes, 4096);
      },
      takeAll);
  EXPECT_TRUE(outcome.done) << outcome.reason;
}

// Once the header announces much data, the child raises its time bound, and the parent
// holds it to the new one.
TEST(ReaderChild, TheTimeBoundFollowsTheAnnouncedData) {
  const uint64_t fileBytes = uint64_t(5) << 20;
  const ReaderLimits limits = readerLimitsFor(fileBytes, 2);
  EXPECT_EQ(limits.seconds, 11u);
  EXPECT_EQ(readingSecondsFor(limits, fileBytes, uint64_t(1) << 30), 10u + 256u);
  EXPECT_EQ(readingSecondsFor(limits, fileBytes, 0), 11u);

  ReaderLimits raised = shortLimits(1);
  raised.longestSeconds = 5;
  // CPU time beyond the first bound, as a reader decompressing a large file takes.
  const ReaderOutcome busy = runReaderChild(
      raised,
      [](ReaderChannel& channel) {
        channel.allowTime(5);
        volatile uint64_t sum = 0;
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1500))
          for (int k = 0; k < 100000; ++k)
            sum = sum + k;
        return channel.deliver("read", "v", 1);
      },
      takeAll);
  EXPECT_TRUE(busy.done) << busy.reason;
  // The raised bound still holds, and the child raises it no further than the longest.
  const struct {
    unsigned allowed;
    const char* reason;
  } waits[] = {{2, "the reader took longer than 2 s"}, {1000, "the reader took longer than 5 s"}};
  for (const auto& wait : waits) {
    const auto start = std::chrono::steady_clock::now();
    const ReaderOutcome waiting = runReaderChild(
        raised,
        [&](ReaderChannel& channel) {
          channel.allowTime(wait.allowed);
          std::this_thread::sleep_for(std::chrono::seconds(60));
          return true;
        },
        takeAll);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(waiting.done);
    EXPECT_EQ(waiting.reason, wait.reason);
    EXPECT_LT(seconds, 10.0);
  }
  EXPECT_FALSE(childrenLeft());
}
