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

ReaderLimits shortLimits() {
  ReaderLimits limits = readerLimitsFor(0, 2);
  limits.seconds = 1;
  return limits;
}

bool childrenLeft() {
  int status = 0;
  return ::waitpid(-1, &status, WNOHANG) != -1 || errno != ECHILD;
}

} // namespace

TEST(ReaderChild, TheResultComesBackThroughSharedMemory) {
  const std::string text = "voxels from the child";
  const ReaderOutcome outcome = runReaderChild(shortLimits(), [&](ReaderChannel& channel) {
    void* result = channel.reserveResult(text.size());
    if (result == nullptr)
      return false;
    std::memcpy(result, text.data(), text.size());
    return true;
  });
  ASSERT_TRUE(outcome.done) << outcome.reason;
  ASSERT_EQ(outcome.resultBytes, text.size());
  EXPECT_EQ(std::string(static_cast<const char*>(outcome.result), outcome.resultBytes), text);
  releaseResult(outcome.result, outcome.resultBytes);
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
      {"abort",
       [](ReaderChannel&) -> bool { std::abort(); },
       "the reader aborted (an abort or failed assertion inside its library)"},
      {"exit",
       [](ReaderChannel&) -> bool { std::exit(7); },
       "the reader ended the process with exit code 7"},
      {"exception",
       [](ReaderChannel&) -> bool { throw std::runtime_error("no such voxel type"); },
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
    const auto start = std::chrono::steady_clock::now();
    const ReaderOutcome outcome = runReaderChild(shortLimits(), c.work);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(outcome.done) << c.name;
    EXPECT_EQ(outcome.reason, c.reason) << c.name;
    EXPECT_LT(seconds, 5.0) << c.name;
    EXPECT_FALSE(childrenLeft()) << c.name;
  }
}

TEST(ReaderChild, MemoryBeyondTheBoundFailsTheWork) {
  const ReaderLimits limits = shortLimits();
  const ReaderOutcome outcome = runReaderChild(limits, [&](ReaderChannel& channel) {
    // Far more than the bound, in blocks the reader would take for voxels.
    const size_t block = size_t(64) << 20;
    for (uint64_t taken = 0; taken < 4 * channel.memoryBound(); taken += block)
      static_cast<char*>(::operator new(block))[0] = 1;
    return true;
  });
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
  const ReaderOutcome outcome = runReaderChild(limits, [&](ReaderChannel& channel) {
    channel.allowMemory(bound);
    // The float working image of a 512^3 volume (address space is what the bound limits).
    char* bytes = new char[4 * voxels];
    std::memset(bytes, 1, 4096);
    return channel.reserveResult(1) != nullptr;
  });
  EXPECT_TRUE(outcome.done) << outcome.reason;
  releaseResult(outcome.result, outcome.resultBytes);
}
