#pragma once
// split-csv-timeline: split up a large CSV file into smaller ones based on the computer name.
#include <string>

struct CommandEntry;

struct SplitCsvTimelineOptions {
  bool makeMultiline;
  std::string output;
  bool quiet;
  std::string timeline;
};

void splitCsvTimeline(const SplitCsvTimelineOptions& options);

// The router's entry: the option table and the dispatcher (split_csv_timeline_command.cpp).
extern const CommandEntry dispatchSplitCsvTimeline;
