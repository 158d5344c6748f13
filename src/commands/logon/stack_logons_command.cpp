#include "commands/logon/logon.h"
#include "commands/logon/stack_logons.h"

const CommandSpec stackLogonsCommand{
    "stack-logons",
    "stack logons by target user, target computer, source IP address and source computer",
    {
     {"localSrcIpAddresses", 'l', OptionType::Bool, false, "include results when the source IP address is local", false, "", 0},
     {"output", 'o', OptionType::String, false, "save results to a CSV file", false, "", 0},
     {"quiet", 'q', OptionType::Bool, false, "do not display the launch banner", false, "", 0},
     {"timeline", 't', OptionType::String, true, "Dornavel JSONL timeline (profile: any besides all-field-info*)", false, "", 0},
    }};

DispatchOutcome dispatchStackLogons(const DispatchArgs& args) {
  return dispatchCommand(stackLogonsCommand, args, [](const OptionValues& v) {
    stackLogons(v[0].boolValue, v[1].stringValue, v[2].boolValue, v[3].stringValue);
  });
}
