#pragma once
// The one error type that ends a run with the unhandled-exception report:
// "Error: unhandled exception: <message> [<kind>]" on standard error, exit code 1.
#include <stdexcept>
#include <string>

struct UnhandledError : std::runtime_error {
  std::string kind;  // "KeyError", "JsonParsingError", "IOError", "TimeParseError", "ValueError", "JsonKindError"
  UnhandledError(std::string message, std::string errorKind)
      : std::runtime_error(std::move(message)), kind(std::move(errorKind)) {}
};

[[noreturn]] void raiseError(std::string message, std::string kind);

// The report line for an error, without writing it anywhere.
std::string unhandledReport(const UnhandledError& error);
