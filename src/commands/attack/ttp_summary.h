#pragma once
// ttp-summary: summarize tactics and techniques found in each computer.
#include <string>

struct CommandEntry;

struct TtpSummaryOptions {
  std::string output;
  bool quiet;
  std::string timeline;
};

void ttpSummary(const TtpSummaryOptions& options);

// The router's entry: the option table and the dispatcher (ttp_summary_command.cpp).
extern const CommandEntry dispatchTtpSummary;
