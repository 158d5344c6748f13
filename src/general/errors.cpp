#include "general/errors.h"

void raiseError(std::string message, std::string kind) { throw UnhandledError(std::move(message), std::move(kind)); }

void endRun(int exitCode) { throw RunEnded{exitCode}; }

std::string unhandledReport(const UnhandledError& error) {
  return "Error: unhandled exception: " + error.message + " [" + error.kind + "]\n";
}
