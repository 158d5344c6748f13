// The shared console steps as a command shows them: colours and the progress bar appear only on
// a terminal, and redirected output is exactly the command's own lines.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace {

TEST(ConsoleStepsTest, ProgressBarAndColoursOnlyOnATerminal) {
  TempDir dir;
  std::string timeline = dir.file("t.jsonl");
  writeFile(timeline, "{\"RuleTitle\":\"x\"}");

  RunResult terminal = runBrenokOnTerminal({"stack-logons", "-t", timeline}, 80);
  EXPECT_EQ(terminal.code, 0);
  // The banner in green, then the colour reset (the terminal turns LF into CR LF).
  EXPECT_EQ(terminal.out.rfind("\x1b[32m", 0), 0u) << terminal.out;
  EXPECT_NE(terminal.out.find("\x1b[0m\r\n"), std::string::npos);
  // The bar: percentage, full blocks between two vertical bars, count/total, times and rate;
  // redrawn with a carriage return and its final state ended by a line feed.
  size_t bar = terminal.out.find("\r100% |█");
  ASSERT_NE(bar, std::string::npos) << terminal.out;
  size_t end = terminal.out.find("\r\n", bar);
  ASSERT_NE(end, std::string::npos);
  std::string finalLine = terminal.out.substr(bar + 1, end - bar - 1);
  EXPECT_NE(finalLine.find("█| 1/1 [00:00<00:00, "), std::string::npos) << finalLine;
  EXPECT_NE(finalLine.find(" it/s]"), std::string::npos) << finalLine;

  RunResult redirected = runBrenok({"stack-logons", "-t", timeline});
  EXPECT_EQ(redirected.code, 0);
  EXPECT_EQ(redirected.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(redirected.out.find('\r'), std::string::npos);
  EXPECT_EQ(redirected.out.find('%'), std::string::npos);
  EXPECT_EQ(redirected.out.rfind(bannerText(), 0), 0u);
}

}  // namespace
