/*
 * Checks that a progress bar prints nothing when standard output is redirected, yet still counts.
 */
#include "general/progress.h"

#include <gtest/gtest.h>

#include "general/console.h"

namespace {

TEST(ProgressTest, WritesNothingWhenOutputIsRedirected) {
  if (stdoutIsTerminal()) GTEST_SKIP() << "standard output is a terminal";
  testing::internal::CaptureStdout();
  ProgressBar bar = lineProgressBar(3);
  for (int i = 0; i < 5; ++i) advanceProgress(bar);  // past the total is accepted
  finishProgress(bar);
  flushOut();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The count goes on past the total of 3.
  EXPECT_EQ(bar.count, 5);
}

}  // namespace
