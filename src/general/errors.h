#pragma once
// The one error type that ends a run with the unhandled-exception report:
// "Error: unhandled exception: <message> [<kind>]" on standard error, exit code 1.
#include <stdexcept>
#include <string>
#include <string_view>

struct UnhandledError : std::runtime_error {
  // "KeyError", "JsonParsingError", "IOError", "TimeParseError", "ValueError", "JsonKindError",
  // "LineTooLongError", "CsvParsingError", "HttpError", "RegexError" or "OutOfMemoryError"
  std::string kind;
  // The whole message: what() ends at the first NUL, which a text taken from a record may hold.
  std::string message;
  UnhandledError(std::string text, std::string errorKind)
      : std::runtime_error(text), kind(std::move(errorKind)), message(std::move(text)) {}
};

[[noreturn]] void raiseError(std::string message, std::string kind);

// The report of a failed allocation (std::bad_alloc), a constant text: writing it takes no memory.
inline constexpr std::string_view outOfMemoryReport = "Error: unhandled exception: out of memory [OutOfMemoryError]\n";

// Ends the run with an exit code once what it had to say is shown (a refusal, a report): thrown,
// it unwinds like any error, so that a reading pass stops its workers, the splits write out their
// lines and unfinished output files go; main then ends the process with the code. Nothing below
// main ends the process itself.
struct RunEnded {
  int exitCode;
};
[[noreturn]] void endRun(int exitCode);

// The report line for an error, without writing it anywhere.
std::string unhandledReport(const UnhandledError& error);
