#pragma once
// timeline-partition-diagnostic: create a CSV timeline of partition diagnostic events.
#include <string>

struct CommandEntry;

struct TimelinePartitionDiagnosticOptions {
  std::string output;
  bool quiet;
  std::string timeline;
};

void timelinePartitionDiagnostic(const TimelinePartitionDiagnosticOptions& options);

// The router's entry: the option table and the dispatcher (timeline_partition_diagnostic_command.cpp).
extern const CommandEntry dispatchTimelinePartitionDiagnostic;
