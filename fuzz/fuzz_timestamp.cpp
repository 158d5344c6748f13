// The timestamp reader: the input, cut at its first NUL byte, is two timestamp texts. Each one
// read must be a valid instant of years 1 to 9999 (offsets included), and the milliseconds
// between two read instants must change sign, and only sign, when they are swapped.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "general/errors.h"
#include "general/timestamp.h"

namespace {

// 0001-01-01 00:00:00 less a day and 9999-12-31 23:59:59 plus a day, for any offset.
constexpr int64_t earliest = -62135596800 - 86400;
constexpr int64_t latest = 253402300799 + 86400;

bool readChecked(std::string_view text, Instant& instant) {
  if (!readTimestamp(text, instant)) {
    try {
      requireTimestamp(text);
      std::abort();  // the raising reader accepted what the tolerant one refused
    } catch (const UnhandledError& error) {
      if (error.kind != "TimeParseError") std::abort();
    }
    return false;
  }
  if (instant.nanoseconds < 0 || instant.nanoseconds > 999999999) std::abort();
  if (instant.seconds < earliest || instant.seconds > latest) std::abort();
  const Instant again = requireTimestamp(text);
  if (again.seconds != instant.seconds || again.nanoseconds != instant.nanoseconds) std::abort();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\0');
  const std::string_view first = input.substr(0, cut);
  const std::string_view second = cut == std::string_view::npos ? first : input.substr(cut + 1);
  Instant a;
  Instant b;
  if (!readChecked(first, a) || !readChecked(second, b)) return 0;
  const int64_t forward = millisecondsBetween(a, b);
  if (millisecondsBetween(b, a) != -forward) std::abort();
  if (millisecondsBetween(a, a) != 0) std::abort();
  return 0;
}
