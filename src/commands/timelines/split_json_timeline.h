#pragma once
// split-json-timeline: split up a large JSONL timeline into smaller ones based on the computer name.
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
