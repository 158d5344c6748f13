#include "general/timestamp.h"

#include <fmt/format.h>

#include <string>

#include "general/errors.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads `count` digits at `pos` as a number and moves past them; false when any is no digit.
bool readDigits(std::string_view text, size_t& pos, size_t count, int& value) {
  if (text.size() - pos < count) return false;
  value = 0;
  for (size_t end = pos + count; pos < end; ++pos) {
    if (!isDigit(text[pos])) return false;
    value = value * 10 + (text[pos] - '0');
  }
  return true;
}

bool readChar(std::string_view text, size_t& pos, char expected) {
  if (pos >= text.size() || text[pos] != expected) return false;
  ++pos;
  return true;
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar (negative before
// it), counted in whole 400-year eras of 146,097 days.
int64_t daysFromCivil(int year, int month, int day) {
  const int y = month <= 2 ? year - 1 : year;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yearOfEra = y - era * 400;  // 0 to 399, each year counted from March 1st
  const int dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return static_cast<int64_t>(era) * 146097 + dayOfEra - 719468;
}

struct CivilDate {
  int64_t year;
  unsigned month;  // 1 to 12
  unsigned day;    // 1 to 31
};

// The date of the proleptic Gregorian calendar `days` days after 1970-01-01 (before it when
// negative): the inverse of daysFromCivil, in the same 400-year eras of years from March 1st.
CivilDate civilFromDays(int64_t days) {
  const int64_t z = days + 719468;  // days since 0000-03-01
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(z - era * 146097);  // 0 to 146096
  // 0 to 399: the leap days of the era so far are taken out before dividing by 365.
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);  // 0 to 365
  const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;  // 0 for March to 11 for February
  const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
  const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
  const int64_t year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

}  // namespace

bool readTimestamp(std::string_view text, Instant& instant) {
  size_t pos = 0;
  int year, month, day, hour, minute, second;
  if (!readDigits(text, pos, 4, year) || !readChar(text, pos, '-') || !readDigits(text, pos, 2, month) ||
      !readChar(text, pos, '-') || !readDigits(text, pos, 2, day)) {
    return false;
  }
  if (!readChar(text, pos, 'T') && !readChar(text, pos, ' ')) return false;
  if (!readDigits(text, pos, 2, hour) || !readChar(text, pos, ':') || !readDigits(text, pos, 2, minute) ||
      !readChar(text, pos, ':') || !readDigits(text, pos, 2, second)) {
    return false;
  }
  int32_t nanoseconds = 0;
  if (readChar(text, pos, '.')) {
    int digits = 0;
    for (; pos < text.size() && isDigit(text[pos]); ++pos, ++digits) {
      if (digits == 9) return false;
      nanoseconds = nanoseconds * 10 + (text[pos] - '0');
    }
    if (digits == 0) return false;
    for (int i = digits; i < 9; ++i) nanoseconds *= 10;
  }
  readChar(text, pos, ' ');
  int offsetMinutes = 0;
  if (!readChar(text, pos, 'Z')) {
    if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) return false;
    const bool behind = text[pos++] == '-';
    int offsetHour, offsetMinute;
    if (!readDigits(text, pos, 2, offsetHour) || !readChar(text, pos, ':') ||
        !readDigits(text, pos, 2, offsetMinute) || offsetHour > 23 || offsetMinute > 59) {
      return false;
    }
    offsetMinutes = (offsetHour * 60 + offsetMinute) * (behind ? -1 : 1);
  }
  if (pos != text.size()) return false;
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59) {
    return false;
  }
  // The wall-clock time minus its offset is the time at UTC.
  instant.seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + (minute - offsetMinutes) * 60 + second;
  instant.nanoseconds = nanoseconds;
  return true;
}

Instant requireTimestamp(std::string_view text) {
  Instant instant;
  if (!readTimestamp(text, instant)) {
    raiseError("cannot parse '" + std::string(text) +
                   "' as yyyy-MM-dd HH:mm:ss[.fffffffff] followed by Z, +hh:mm or -hh:mm (T or one blank between "
                   "date and time, 1 to 9 digits of fraction, one blank allowed before the offset)",
               "TimeParseError");
  }
  return instant;
}

int64_t millisecondsBetween(Instant from, Instant to) {
  // Whole seconds span at most about 3.2e11 across years 1 to 9999, so counting them in
  // milliseconds stays far inside int64. The nanosecond difference is first given the sign of
  // the second difference, so that both parts truncate the same way.
  int64_t seconds = to.seconds - from.seconds;
  int64_t nanoseconds = static_cast<int64_t>(to.nanoseconds) - from.nanoseconds;
  if (seconds > 0 && nanoseconds < 0) {
    --seconds;
    nanoseconds += 1'000'000'000;
  } else if (seconds < 0 && nanoseconds > 0) {
    ++seconds;
    nanoseconds -= 1'000'000'000;
  }
  return seconds * 1000 + nanoseconds / 1'000'000;
}

std::string formatUtcTime(int64_t seconds) {
  // Floor division, so that times before 1970 fall on the day before.
  int64_t days = seconds / 86400;
  int64_t secondOfDay = seconds % 86400;
  if (secondOfDay < 0) {
    secondOfDay += 86400;
    --days;
  }
  const CivilDate date = civilFromDays(days);
  const auto hour = secondOfDay / 3600;
  const auto minute = secondOfDay % 3600 / 60;
  const auto second = secondOfDay % 60;
  const std::string_view sign = date.year < 0 ? "-" : "";
  const int64_t absYear = date.year < 0 ? -date.year : date.year;
  return fmt::format("{}{:04}-{:02}-{:02} {:02}:{:02}:{:02}", sign, absYear, date.month, date.day, hour, minute,
                     second);
}
