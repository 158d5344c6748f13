// The option table of timeline-logon.
#include "cli/command.h"
#include "commands/logon/timeline_logon.h"

namespace {

using O = TimelineLogonOptions;

// Each row ties an option to a TimelineLogonOptions member through a member pointer, so a new
// option needs a field in that struct as well as a row here. Only output and timeline are marked
// required.
Command<O> optionTable() {
  return makeCommand("timeline-logon", "create a CSV timeline of logon events", timelineLogon,
                     {
                         flag("calculateElapsedTime", 'c', &O::calculateElapsedTime, "calculate the elapsed time for successful logons", true),
                         text("output", 'o', &O::output, "save results to a CSV file", required),
                         flag("outputLogoffEvents", 'l', &O::outputLogoffEvents, "output logoff events as separate entries"),
                         flag("outputAdminLogonEvents", 'a', &O::outputAdminLogonEvents, "output admin logon events as separate entries"),
                         flag("quiet", 'q', &O::quiet, "do not display the launch banner"),
                         text("timeline", 't', &O::timeline, "Dornavel JSONL timeline (profile: any besides all-field-info*)", required),
                     });
}

}  // namespace

// The header's extern declaration, included above, gives this const object external linkage;
// without it the router could not link to it.
const CommandEntry dispatchTimelineLogon = commandEntry<optionTable>;
