#pragma once
// split-csv-timeline: one CSV timeline per computer, each beginning with the timeline's header
// line, the rows copied byte for byte (with makeMultiline, every "¦" as a line feed).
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
