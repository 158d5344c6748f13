#pragma once
// split-json-timeline: one JSONL timeline per computer, each line copied unchanged but for its
// line end, which becomes CR LF.
#include <string>

struct CommandEntry;

struct SplitJsonTimelineOptions {
  std::string output;
  bool quiet;
  std::string timeline;
};

void splitJsonTimeline(const SplitJsonTimelineOptions& options);

// The router's entry: the option table and the dispatcher (split_json_timeline_command.cpp).
extern const CommandEntry dispatchSplitJsonTimeline;
