/*
 * Checks how logon timestamps are shortened and turned into milliseconds since 1970. The text is
 * read as wall clock time of the process's zone, so a ZoneScope sets TZ before a test parses
 * anything and puts the old value back afterwards. Parsing goes through a LocalTimeCache, and
 * parsed() supplies a new one for each call.
 */
#include "commands/logon/timeline_logon.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "general/errors.h"

namespace {

// Sets TZ for one test and restores it afterwards.
struct ZoneScope {
  std::string saved;
  // Tells an unset TZ from an empty one, since the two are restored differently.
  bool had;
  explicit ZoneScope(const char* zone) {
    const char* old = std::getenv("TZ");
    had = old != nullptr;
    // The text is copied before setenv runs, because that call may invalidate the pointer from
    // getenv.
    if (had) saved = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneScope() {
    if (had) {
      setenv("TZ", saved.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
};

int64_t parsed(const std::string& text) {
  LocalTimeCache cache;
  return parseLogonTime(text, cache);
}

}  // namespace

TEST(LogonTime, ShortensTheZoneSuffixAndNothingBelowSevenBytes) {
  // The last seven bytes, here " +09:00", are cut off without looking at them.
  EXPECT_EQ(shortenTimestamp("2021-12-12 10:00:00.000 +09:00"), "2021-12-12 10:00:00.000");
  EXPECT_EQ(shortenTimestamp("1234567"), "");
  EXPECT_EQ(shortenTimestamp("123456"), "");
  EXPECT_EQ(shortenTimestamp(""), "");
}

TEST(LogonTime, ParsesWallClockTimeOfTheLocalZone) {
  ZoneScope utc("UTC");
  EXPECT_EQ(parsed("1970-01-01 00:00:00.000"), 0);
  EXPECT_EQ(parsed("2021-12-12 10:00:00.123"), 1639303200123);
  EXPECT_EQ(parsed("2024-02-29 23:59:59.999"), 1709251199999);
  EXPECT_EQ(parsed("1969-12-31 23:59:59.000"), -1000);
}

TEST(LogonTime, FollowsDaylightSavingSwitchesOfTheZone) {
  // The zone is spelled out as a rule, so the test needs no zone database: one hour ahead of UTC,
  // and two from the last Sunday of March to the last Sunday of October.
  ZoneScope berlin("CET-1CEST,M3.5.0,M10.5.0/3");
  LocalTimeCache cache;
  // Clocks go from 02:00 to 03:00 on 2024-03-31: 01:30 to 03:30 is one hour.
  EXPECT_EQ(parseLogonTime("2024-03-31 03:30:00.000", cache) - parseLogonTime("2024-03-31 01:30:00.000", cache),
            3600 * 1000);
  // Noon in January is 11:00 UTC, while noon in July on the next line is 10:00 UTC.
  EXPECT_EQ(parseLogonTime("2024-01-15 12:00:00.000", cache), 1705316400000);
  EXPECT_EQ(parseLogonTime("2024-07-15 12:00:00.000", cache), 1721037600000);
  // A cached hour gives the same instant as a fresh conversion.
  EXPECT_EQ(parseLogonTime("2024-07-15 12:34:56.789", cache), parsed("2024-07-15 12:34:56.789"));
}

TEST(LogonTime, RejectsTextsThatAreNotTheFixedPatternOrNoDate) {
  ZoneScope utc("UTC");
  for (const char* bad : {"", "2021-12-12 10:00:00.000000", "2021-12-12 10:00:00.00", "2021-12-12 10:00:00.000 ",
                          "2021-12-12T10:00:00.000", "2021-1-12 10:00:00.000", "2021-12-12 10:00:0a.000",
                          "+021-12-12 10:00:00.000", "2021-02-29 10:00:00.000", "2021-02-30 10:00:00.000",
                          "2100-02-29 10:00:00.000", "2021-13-01 10:00:00.000", "2021-00-01 10:00:00.000",
                          "2021-04-31 10:00:00.000", "2021-12-00 10:00:00.000", "2021-12-12 24:00:00.000",
                          "2021-12-12 10:60:00.000", "2021-12-12 10:00:60.000"}) {
    try {
      parsed(bad);
      // ADD_FAILURE lets the loop go on to the remaining texts, where FAIL would leave the test.
      ADD_FAILURE() << "accepted: " << bad;
    } catch (const UnhandledError& error) {
      EXPECT_EQ(error.kind, "TimeParseError") << bad;
      EXPECT_EQ(std::string(error.what()), "cannot parse '" + std::string(bad) + "' as yyyy-MM-dd HH:mm:ss.fff");
    }
  }
  // 2000 is a leap year because 400 divides it, unlike 2100 in the list above.
  EXPECT_EQ(parsed("2000-02-29 00:00:00.000"), 951782400000);
}
