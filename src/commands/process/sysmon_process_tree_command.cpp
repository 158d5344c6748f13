#include "commands/process/process.h"

const CommandSpec sysmonProcessTreeCommand{
    "sysmon-process-tree",
    "output the process tree of a certain process",
    {
     {"output", 'o', OptionType::String, false, "save results to a text file", false, "", 0},
     {"processGuid", 'p', OptionType::String, true, "sysmon process GUID", false, "", 0},
     {"quiet", 'q', OptionType::Bool, false, "do not display the launch banner", false, "", 0},
     {"timeline", 't', OptionType::String, true, "Dornavel JSONL timeline (profile: any besides all-field-info*)", false, "", 0},
    }};

DispatchOutcome dispatchSysmonProcessTree(const DispatchArgs& args) {
  return dispatchCommand(sysmonProcessTreeCommand, args, [](const OptionValues& values) {
    sysmonProcessTree(values[0].stringValue, values[1].stringValue, values[2].boolValue, values[3].stringValue);
  });
}
