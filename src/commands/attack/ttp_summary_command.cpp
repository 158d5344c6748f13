#include "commands/attack/attack.h"

const CommandSpec ttpSummaryCommand{
    "ttp-summary",
    "summarize tactics and techniques found in each computer",
    {
     {"output", 'o', OptionType::String, false, "save results to a csv file", false, "", 0},
     {"quiet", 'q', OptionType::Bool, false, "do not display the launch banner", false, "", 0},
     {"timeline", 't', OptionType::String, true, "Dornavel JSONL timeline (profile: any verbose profile)", false, "", 0},
    }};

DispatchOutcome dispatchTtpSummary(const DispatchArgs& args) {
  return dispatchCommand(ttpSummaryCommand, args, [](const OptionValues&) { commandNotAvailable("ttp-summary"); });
}
