#include "commands/artefacts/timeline_partition_diagnostic.h"

#include "cli/dispatch.h"

void timelinePartitionDiagnostic(const TimelinePartitionDiagnosticOptions&) { commandNotAvailable("timeline-partition-diagnostic"); }
