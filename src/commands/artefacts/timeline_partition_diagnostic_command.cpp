#include "commands/artefacts/artefacts.h"

const CommandSpec timelinePartitionDiagnosticCommand{
    "timeline-partition-diagnostic",
    "create a CSV timeline of partition diagnostic events",
    {
     {"output", 'o', OptionType::String, false, "save results to a CSV file", false, "", 0},
     {"quiet", 'q', OptionType::Bool, false, "do not display the launch banner", false, "", 0},
     {"timeline", 't', OptionType::String, true, "Dornavel JSONL timeline (profile: any)", false, "", 0},
    }};

DispatchOutcome dispatchTimelinePartitionDiagnostic(const DispatchArgs& args) {
  return dispatchCommand(timelinePartitionDiagnosticCommand, args, [](const OptionValues&) { commandNotAvailable("timeline-partition-diagnostic"); });
}
