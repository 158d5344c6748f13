#pragma once
// timeline-partition-diagnostic: the partition-diagnostic events 1006 of a timeline, with the
// disk's properties and the volume serial numbers of its partitions, as a console table or a CSV.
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
