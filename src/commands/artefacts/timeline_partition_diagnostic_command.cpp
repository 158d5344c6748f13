// The option table of timeline-partition-diagnostic.
#include "cli/command.h"
#include "commands/artefacts/timeline_partition_diagnostic.h"

namespace {

using O = TimelinePartitionDiagnosticOptions;

// Each entry ties an option to the member of O that it fills, so a new member needs its own entry
// here before the command line can set it.
Command<O> optionTable() {
  return makeCommand("timeline-partition-diagnostic", "create a CSV timeline of partition diagnostic events", timelinePartitionDiagnostic,
                     {
                         text("output", 'o', &O::output, "save results to a CSV file"),
                         flag("quiet", 'q', &O::quiet, "do not display the launch banner"),
                         text("timeline", 't', &O::timeline, "Dornavel JSONL timeline (profile: any)", required),
                     });
}

}  // namespace

// The included header declares this extern; without that, a const at namespace scope would stay
// private to this unit.
const CommandEntry dispatchTimelinePartitionDiagnostic = commandEntry<optionTable>;
