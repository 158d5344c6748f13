#pragma once
// Timeline timestamps read as instants. The forms accepted are the ones the scanner writes:
// "yyyy-MM-dd", then "T" or one blank, then "HH:mm:ss", then optionally "." and 1 to 9 digits,
// then "Z" or "+hh:mm" / "-hh:mm", directly or after one blank ("2021-10-20 13:39:12.731 +09:00",
// "2021-10-20T13:39:12.731904Z"). A time is taken at its own offset: the local time zone plays no
// part. Years 1 to 9999.
#include <cstdint>
#include <string>
#include <string_view>

struct Instant {
  int64_t seconds = 0;      // since 1970-01-01 00:00:00 UTC, negative before it
  int32_t nanoseconds = 0;  // 0 to 999,999,999
};

// Tolerant: false, leaving `instant` as it was, for a text of no accepted form or no valid
// calendar date (2021-02-29, 24:00:00).
bool readTimestamp(std::string_view text, Instant& instant);

// Raising: readTimestamp, or "cannot parse '<text>' as ..." naming the accepted forms
// [TimeParseError].
Instant requireTimestamp(std::string_view text);

// `to` minus `from` in whole milliseconds, truncated toward zero. Exact for any two instants
// that readTimestamp gives; no intermediate count can overflow.
int64_t millisecondsBetween(Instant from, Instant to);

// "yyyy-MM-dd HH:mm:ss" of a count of seconds since 1970-01-01 00:00:00 UTC, in the proleptic
// Gregorian calendar, over the whole 64-bit range (no time zone, no C library limits). The year has
// at least four digits; years are numbered astronomically (year 0 is 1 BC) and those before year 0
// carry a leading "-".
std::string formatUtcTime(int64_t seconds);
