#include "commands/process/process.h"

const CommandSpec timelineSuspiciousProcessesCommand{
    "timeline-suspicious-processes",
    "create a CSV timeline of suspicious processes",
    {
     {"level", 'l', OptionType::String, false, "specify the minimum alert level", false, "high", 0},
     {"output", 'o', OptionType::String, false, "save results to a CSV file", false, "", 0},
     {"quiet", 'q', OptionType::Bool, false, "do not display the launch banner", false, "", 0},
     {"timeline", 't', OptionType::String, true, "Dornavel JSONL timeline (profile: any besides all-field-info*)", false, "", 0},
    }};

DispatchOutcome dispatchTimelineSuspiciousProcesses(const DispatchArgs& args) {
  return dispatchCommand(timelineSuspiciousProcessesCommand, args, [](const OptionValues& values) {
    timelineSuspiciousProcesses(values[0].stringValue, values[1].stringValue, values[2].boolValue,
                                values[3].stringValue);
  });
}
