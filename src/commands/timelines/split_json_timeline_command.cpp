#include "commands/timelines/timelines.h"

const CommandSpec splitJsonTimelineCommand{
    "split-json-timeline",
    "split up a large JSONL timeline into smaller ones based on the computer name",
    {
     {"output", 'o', OptionType::String, false, "output directory (default: output)", false, "output", 0},
     {"quiet", 'q', OptionType::Bool, false, "do not display the launch banner", false, "", 0},
     {"timeline", 't', OptionType::String, true, "Dornavel JSONL timeline (profile: any)", false, "", 0},
    }};

DispatchOutcome dispatchSplitJsonTimeline(const DispatchArgs& args) {
  return dispatchCommand(splitJsonTimelineCommand, args, [](const OptionValues&) { commandNotAvailable("split-json-timeline"); });
}
