/*
 * Pins the fixed vocabulary of the logon commands: rule titles, names for codes, the text form of
 * a duration and the local source addresses. Lookups compare whole texts without trimming or case
 * folding. A code that is not in its table is shown behind "Unknown - ", and an empty code stays
 * empty.
 */
#include "commands/logon/logon_vocabulary.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

TEST(LogonVocabulary, RuleTitlesMatchWholeAndExactly) {
  EXPECT_TRUE(isEid4624("Logon (Network)"));
  EXPECT_TRUE(isEid4624("Logon (CachedUnlock) *Creds in memory*"));
  EXPECT_TRUE(isEid4624("Logon (System) - Bootup"));
  EXPECT_TRUE(isEid4624("Logon (RemoteInteractive (RDP)) *Creds in memory*"));
  // A trailing space or a different case is enough to miss. "Logon (Interactive)" fails as well,
  // since a title must be listed in exactly that form.
  for (const char* notSuccessful :
       {"logon (network)", "Logon (Network) ", "Logon (Interactive)", "", "Logon Failure (Wrong Password)"}) {
    EXPECT_FALSE(isEid4624(notSuccessful)) << notSuccessful;
  }
  EXPECT_TRUE(isEid4625("Logon Failure (Wrong Password)"));
  EXPECT_TRUE(isEid4625("Logon Failure (User Does Not Exist)"));
  EXPECT_TRUE(isEid4625("Logon Failure (Unknown Reason)"));
  EXPECT_FALSE(isEid4625("Logon (Network)"));
  EXPECT_FALSE(isEid4625(""));
}

TEST(LogonVocabulary, CodesAreNamedExactly) {
  EXPECT_EQ(impersonationLevelIdToName("%%1833"), "Impersonation");
  EXPECT_EQ(impersonationLevelIdToName("%%1841"), "Denied by Process Trust Label ACE");
  // This table also answers codes that are not impersonation levels, so %%1842 gives "Yes" here
  // and in elevatedTokenIdToName.
  EXPECT_EQ(impersonationLevelIdToName("%%1842"), "Yes");
  EXPECT_EQ(impersonationLevelIdToName("%%1849"), "Auto");
  EXPECT_EQ(impersonationLevelIdToName("%%1850"), "Unknown - %%1850");
  // The code is echoed unchanged, so its leading space follows the separator's own and two appear.
  EXPECT_EQ(impersonationLevelIdToName(" %%1833"), "Unknown -  %%1833");
  EXPECT_EQ(impersonationLevelIdToName(""), "");
  EXPECT_EQ(elevatedTokenIdToName("%%1842"), "Yes");
  EXPECT_EQ(elevatedTokenIdToName("%%1843"), "No");
  EXPECT_EQ(elevatedTokenIdToName("%%1833"), "Unknown - %%1833");
  EXPECT_EQ(elevatedTokenIdToName(""), "");
  EXPECT_EQ(logonFailureReason("0xc0000064"), "Non-existant User");
  EXPECT_EQ(logonFailureReason("0xc000006a"), "Wrong Password");
  // The hexadecimal digits are compared as text: the same number in upper case is unknown.
  EXPECT_EQ(logonFailureReason("0xC000006A"), "Unknown - 0xC000006A");
  EXPECT_EQ(logonFailureReason("0xc0000072 "), "Unknown - 0xc0000072 ");
  EXPECT_EQ(logonFailureReason(""), "");
}

TEST(LogonVocabulary, FormatDurationTruncatesEachPartWithItsSign) {
  const struct {
    std::chrono::milliseconds span;
    const char* text;
  } cases[] = {
      {0ms, "0d 0h 0m 0s 0ms"},
      {1h + 5min + 3120ms, "0d 1h 5m 3s 120ms"},
      {26h, "1d 2h 0m 0s 0ms"},
      {72h + 999ms, "3d 0h 0m 0s 999ms"},
      {-1500ms, "0d 0h 0m -1s -500ms"},
      {-90s, "0d 0h -1m -30s 0ms"},
      {-25h, "-1d -1h 0m 0s 0ms"},
      // From 1601-01-01 to 2025-03-14 09:26:53.535, and from year 1 to the end of year 9999.
      {13386418013535ms, "154935d 9h 26m 53s 535ms"},
      {-315537897599999ms, "-3652058d -23h -59m -59s -999ms"},
  };
  // Each part is the remainder of the larger one, cut towards zero. 1h + 5min + 3120ms leaves 3120
  // ms after the minutes, giving 3s 120ms, and -1500ms gives -1s -500ms where rounding down would
  // give -2s 500ms.
  for (const auto& c : cases) EXPECT_EQ(formatDuration(c.span), c.text);
}

TEST(LogonVocabulary, LocalSourceAddressesAreThreeExactTexts) {
  EXPECT_TRUE(isLocalIp("-"));
  EXPECT_TRUE(isLocalIp("::1"));
  EXPECT_TRUE(isLocalIp("127.0.0.1"));
  for (const char* notLocal : {"127.0.0.2", "0:0:0:0:0:0:0:1", " 127.0.0.1", "Unknown", ""}) {
    EXPECT_FALSE(isLocalIp(notLocal)) << notLocal;
  }
}
