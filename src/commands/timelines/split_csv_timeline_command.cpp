#include "commands/timelines/timelines.h"

const CommandSpec splitCsvTimelineCommand{
    "split-csv-timeline",
    "split up a large CSV file into smaller ones based on the computer name",
    {
     {"makeMultiline", 'm', OptionType::Bool, false, "output fields in multiple lines", false, "", 0},
     {"output", 'o', OptionType::String, false, "output directory (default: output)", false, "output", 0},
     {"quiet", 'q', OptionType::Bool, false, "do not display the launch banner", false, "", 0},
     {"timeline", 't', OptionType::String, true, "Dornavel non-multiline CSV timeline (profile: any)", false, "", 0},
    }};

DispatchOutcome dispatchSplitCsvTimeline(const DispatchArgs& args) {
  return dispatchCommand(splitCsvTimelineCommand, args, [](const OptionValues&) { commandNotAvailable("split-csv-timeline"); });
}
