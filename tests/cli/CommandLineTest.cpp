#include "fixtures/Ob4Run.h"

#include <gtest/gtest.h>

TEST(CommandLine, PlaceholderRunsHelp) {
  Ob4Result result = runOb4console({});
  EXPECT_EQ(result.exitCode, 1);
}
