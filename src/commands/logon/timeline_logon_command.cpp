#include "commands/logon/logon.h"
#include "commands/logon/timeline_logon.h"

const CommandSpec timelineLogonCommand{
    "timeline-logon",
    "create a CSV timeline of logon events",
    {
     {"calculateElapsedTime", 'c', OptionType::Bool, false, "calculate the elapsed time for successful logons", true, "", 0},
     {"output", 'o', OptionType::String, true, "save results to a CSV file", false, "", 0},
     {"outputLogoffEvents", 'l', OptionType::Bool, false, "output logoff events as separate entries", false, "", 0},
     {"outputAdminLogonEvents", 'a', OptionType::Bool, false, "output admin logon events as separate entries", false, "", 0},
     {"quiet", 'q', OptionType::Bool, false, "do not display the launch banner", false, "", 0},
     {"timeline", 't', OptionType::String, true, "Dornavel JSONL timeline (profile: any besides all-field-info*)", false, "", 0},
    }};

DispatchOutcome dispatchTimelineLogon(const DispatchArgs& args) {
  return dispatchCommand(timelineLogonCommand, args, [](const OptionValues& v) {
    timelineLogon(v[0].boolValue, v[1].stringValue, v[2].boolValue, v[3].boolValue, v[4].boolValue,
                  v[5].stringValue);
  });
}
