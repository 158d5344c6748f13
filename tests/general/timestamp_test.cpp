/*
 * Pins the conversions between timestamp text, instants and UTC dates with tables of literal
 * cases. An instant is a count of seconds since 1970 in UTC plus nanoseconds that count forward
 * from that second. The reading tests cover both the function that reports a refusal by its result
 * and the one that throws, and the difference test builds its instants with the throwing one.
 * Formatting is tested on bare seconds and over a far wider range of years than reading accepts.
 */
#include "general/timestamp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "general/errors.h"

namespace {

// Turns the success flag and output parameter into one optional, so that a refused text can't be
// mistaken for an instant.
std::optional<Instant> read(const std::string& text) {
  Instant instant;
  if (!readTimestamp(text, instant)) return std::nullopt;
  return instant;
}

TEST(Timestamp, ReadsTheScannerFormsAsInstants) {
  struct Case {
    const char* text;
    std::optional<int64_t> seconds;  // nullopt: refused
    // The default serves cases without a fraction; refused cases never have it compared.
    int32_t nanoseconds = 0;
  };
  // The offset is subtracted to reach UTC: 13:39:12 at +09:00 is 04:39:12 UTC, so 1634737152 -
  // 32400 = 1634704752, while -05:30 adds 19800 and gives 1634756952. Before 1970 the seconds
  // round down and the fraction stays positive: half a second before the epoch is -1 s plus
  // 500000000 ns.
  const Case cases[] = {
      // The scanner's default form, then ISO 8601 / RFC 3339 forms.
      {"2021-10-20 13:39:12.731 +09:00", 1634704752, 731000000},
      {"2021-10-20T13:39:12.731904Z", 1634737152, 731904000},
      {"2021-10-20 13:39:12.731904+09:00", 1634704752, 731904000},
      {"2021-10-20T13:39:12Z", 1634737152},
      {"2021-10-20 13:39:12 Z", 1634737152},
      {"2021-10-20 13:39:12 -05:30", 1634756952},
      {"2021-10-20T13:39:12-05:30", 1634756952},
      {"2021-10-20 13:39:12 +00:00", 1634737152},
      {"2021-10-20 13:39:12 -00:00", 1634737152},
      // Fractions of 1, 3, 6 and 9 digits.
      {"2021-10-20T13:39:12.7Z", 1634737152, 700000000},
      {"2021-10-20T13:39:12.007Z", 1634737152, 7000000},
      {"2021-10-20T13:39:12.000001Z", 1634737152, 1000},
      {"2021-10-20T13:39:12.123456789Z", 1634737152, 123456789},
      // The calendar's edges: leap days, the first and the last representable second.
      {"2024-02-29 00:00:00.000 +00:00", 1709164800},
      {"2000-02-29T00:00:00Z", 951782400},
      {"0001-01-01T00:00:00Z", -62135596800},
      {"9999-12-31T23:59:59.999999999Z", 253402300799, 999999999},
      {"1601-01-01 00:00:00.000 +00:00", -11644473600},
      {"1969-12-31T23:59:59.5Z", -1, 500000000},
      // No valid calendar date or time of day.
      {"2021-02-29 00:00:00.000 +00:00", std::nullopt},
      {"2100-02-29T00:00:00Z", std::nullopt},
      {"2021-04-31T00:00:00Z", std::nullopt},
      {"2021-13-01T00:00:00Z", std::nullopt},
      {"2021-00-01T00:00:00Z", std::nullopt},
      {"2021-12-00T00:00:00Z", std::nullopt},
      {"0000-01-01T00:00:00Z", std::nullopt},
      {"2021-10-20T24:00:00Z", std::nullopt},
      {"2021-10-20T13:60:00Z", std::nullopt},
      {"2021-10-20T13:39:60Z", std::nullopt},
      {"2021-10-20T13:39:12+24:00", std::nullopt},
      {"2021-10-20T13:39:12+09:60", std::nullopt},
      // No accepted form.
      {"", std::nullopt},
      {"not a timestamp", std::nullopt},
      {"2021-10-20", std::nullopt},
      {"2021-10-20 13:39:12.731", std::nullopt},  // no offset
      {"2021-10-20T13:39:12.Z", std::nullopt},
      {"2021-10-20T13:39:12.1234567890Z", std::nullopt},
      {"2021-10-20  13:39:12Z", std::nullopt},
      {"2021-10-20 13:39:12  +09:00", std::nullopt},
      {"2021-10-20 13:39:12 +0900", std::nullopt},
      {"2021-10-20 13:39:12 +9:00", std::nullopt},
      {"2021-10-20 13:39:12 +09:00 ", std::nullopt},
      {"2021-10-20 13:39:12 +09:00x", std::nullopt},
      {"2021-10-20t13:39:12z", std::nullopt},
      {"2021-1-20 13:39:12Z", std::nullopt},
      {"+021-10-20 13:39:12Z", std::nullopt},
      {"2021-10-20 13:39:1aZ", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<Instant> instant = read(c.text);
    // Has to be an ASSERT: the lines below dereference both optionals, which is valid only when
    // they agree on having a value.
    ASSERT_EQ(instant.has_value(), c.seconds.has_value()) << c.text;
    if (!instant) continue;
    EXPECT_EQ(instant->seconds, *c.seconds) << c.text;
    EXPECT_EQ(instant->nanoseconds, c.nanoseconds) << c.text;
  }
}

TEST(Timestamp, RefusalQuotesTheTextAndNamesTheForms) {
  try {
    // The text has an accepted form but 2021 is no leap year, so this shows that a calendar error
    // gets the same message as a malformed text.
    requireTimestamp("2021-02-29 10:00:00.000 +09:00");
    ADD_FAILURE() << "accepted";
  } catch (const UnhandledError& error) {
    EXPECT_EQ(error.kind, "TimeParseError");
    EXPECT_STREQ(error.what(),
                 "cannot parse '2021-02-29 10:00:00.000 +09:00' as yyyy-MM-dd HH:mm:ss[.fffffffff] followed by Z, "
                 "+hh:mm or -hh:mm (T or one blank between date and time, 1 to 9 digits of fraction, one blank "
                 "allowed before the offset)");
  }
}

// Truncation applies to the difference, not to each end: .0009 s to .0011 s is 0.2 ms and gives 0,
// whereas cutting both ends to milliseconds first would give 1 - 0 = 1. Toward zero also means
// that -1.9 ms gives -1, where rounding down would give -2.
TEST(Timestamp, MillisecondsBetweenIsTheExactDifferenceTruncatedTowardZero) {
  const struct {
    const char* from;
    const char* to;
    // The widest case, year 1 to year 9999, is about 3.2e20 ns against a 64-bit maximum of about
    // 9.2e18, so seconds and nanoseconds can't be merged into one 64-bit count before dividing.
    int64_t milliseconds;
  } cases[] = {
      {"2021-10-20 13:39:12.731 +09:00", "2021-10-20 14:44:15.851 +09:00", 3903120},
      {"2021-10-20 13:39:12.731 +09:00", "2021-10-20T04:39:12.731Z", 0},  // one instant, two offsets
      {"2021-10-20 13:39:12.000 +09:00", "2021-10-20 13:39:12.000 +08:00", 3600000},
      {"2021-10-20T00:00:00.0009Z", "2021-10-20T00:00:00.0011Z", 0},  // 0.2 ms
      {"2021-10-20T00:00:00.0011Z", "2021-10-20T00:00:00.0009Z", 0},
      {"2021-10-20T00:00:00Z", "2021-10-20T00:00:00.0019Z", 1},
      {"2021-10-20T00:00:00.0019Z", "2021-10-20T00:00:00Z", -1},
      {"2021-10-20T00:00:00.9999Z", "2021-10-20T00:00:01.0001Z", 0},  // across a whole second
      {"2021-10-20T00:00:00.5Z", "2021-10-20T00:00:02.4Z", 1900},
      {"2021-10-20T00:00:02.4Z", "2021-10-20T00:00:00.5Z", -1900},
      {"2021-10-20T00:00:09.9999Z", "2021-10-20T00:00:00Z", -9999},
      // Spans that overflow a nanosecond count.
      {"1601-01-01 00:00:00.000 +00:00", "2025-03-14 09:26:53.535 +00:00", 13386418013535},
      {"0001-01-01T00:00:00Z", "9999-12-31T23:59:59.999999999Z", 315537897599999},
      {"9999-12-31T23:59:59.999999999Z", "0001-01-01T00:00:00Z", -315537897599999},
  };
  for (const auto& c : cases) {
    // A mistyped case text makes requireTimestamp throw and fails the test, so it can't slip
    // through as a wrong difference.
    EXPECT_EQ(millisecondsBetween(requireTimestamp(c.from), requireTimestamp(c.to)), c.milliseconds)
        << c.from << " -> " << c.to;
  }
}

// Negative times need division that rounds down: -86401 is day -2 with 86399 seconds left, hence
// 1969-12-30 23:59:59, where truncating division would leave a negative time of day. Years are
// padded to four digits, grow beyond that when needed, and carry a minus sign in front. Year 0
// exists and follows year -1.
TEST(Timestamp, UnixTimesAsUtcDatesOverTheWholeRange) {
  struct Case {
    int64_t seconds;
    const char* expected;
  } cases[] = {
      {0, "1970-01-01 00:00:00"},
      {-1, "1969-12-31 23:59:59"},
      {-86400, "1969-12-31 00:00:00"},
      {-86401, "1969-12-30 23:59:59"},
      {951782400, "2000-02-29 00:00:00"},   // a leap day of a century divisible by 400
      {4107542400, "2100-03-01 00:00:00"},  // 2100 has no 29 February
      {253402300799, "9999-12-31 23:59:59"},
      {253402300800, "10000-01-01 00:00:00"},
      {-62135596800, "0001-01-01 00:00:00"},
      {-62167219200, "0000-01-01 00:00:00"},
      {-62167219201, "-0001-12-31 23:59:59"},
      // The ends of the 64-bit range, where the C library's calendar gives up.
      {std::numeric_limits<int64_t>::max(), "292277026596-12-04 15:30:07"},
      {std::numeric_limits<int64_t>::min(), "-292277022657-01-27 08:29:52"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatUtcTime(c.seconds), c.expected) << c.seconds;
}

}  // namespace
