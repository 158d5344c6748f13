#include "general/levels.h"

#include <gtest/gtest.h>

#include <string>

#include "general/console.h"
#include "general/errors.h"

namespace {

TEST(LevelsTest, IsMinLevelAdmitsExactlyTheLevelsAtOrAbove) {
  const char* shortLevels[] = {"info", "low", "med", "high", "crit"};
  const char* fullLevels[] = {"informational", "low", "medium", "high", "critical"};
  // Both arrays run from lowest to highest, so the index is the rank: "med" (2) passes "medium"
  // (2) but not "high" (3).
  for (int m = 0; m < 5; ++m) {
    for (int l = 0; l < 5; ++l) {
      EXPECT_EQ(isMinLevel(shortLevels[l], fullLevels[m]), l >= m) << shortLevels[l] << " vs " << fullLevels[m];
    }
  }
  // Exact, case-sensitive names only; full names in records and short names as minimum do not count.
  EXPECT_FALSE(isMinLevel("Crit", "critical"));
  EXPECT_FALSE(isMinLevel("crit", "Critical"));
  EXPECT_FALSE(isMinLevel("crit", ""));
  EXPECT_FALSE(isMinLevel("", "informational"));
  EXPECT_FALSE(isMinLevel("critical", "critical"));
  EXPECT_FALSE(isMinLevel("medium", "low"));
  EXPECT_FALSE(isMinLevel("crit", "crit"));
  EXPECT_FALSE(isMinLevel("crit ", "high"));
}

TEST(LevelsTest, CheckMinLevelOption) {
  if (stdoutIsTerminal()) GTEST_SKIP() << "standard output is a terminal";
  for (const char* level : {"critical", "high", "medium", "low", "informational"}) {
    testing::internal::CaptureStdout();
    checkMinLevelOption(level, "high");
    flushOut();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
  // A refusal ends the run with exit code 1; the commands' end-to-end tests check its text.
  for (const char* level : {"High", " high", "med", "crit", ""}) {
    testing::internal::CaptureStdout();
    try {
      checkMinLevelOption(level, "low");
      ADD_FAILURE() << level << " passed";
    } catch (const RunEnded& ended) {
      EXPECT_EQ(ended.exitCode, 1) << level;
    }
    flushOut();
    testing::internal::GetCapturedStdout();
  }
}

// Nothing ranks above critical, so its phrase drops "minimal". The last argument is appended as it
// stands.
TEST(LevelsTest, AlertLevelPhrase) {
  EXPECT_EQ(alertLevelPhrase("Scanning for process hashes", "high", ""),
            "Scanning for process hashes with a minimal alert level of high");
  EXPECT_EQ(alertLevelPhrase("Scanning for processes", "critical", ""),
            "Scanning for processes with an alert level of critical");
  EXPECT_EQ(alertLevelPhrase("Extracting PowerShell ScriptBlocks", "low", ". Please wait."),
            "Extracting PowerShell ScriptBlocks with a minimal alert level of low. Please wait.");
  EXPECT_EQ(alertLevelPhrase("Extracting PowerShell ScriptBlocks", "critical", ". Please wait."),
            "Extracting PowerShell ScriptBlocks with an alert level of critical. Please wait.");
}

}  // namespace
