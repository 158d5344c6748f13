// The option table of stack-logons.
#include "cli/command.h"
#include "commands/logon/stack_logons.h"

namespace {

using O = StackLogonsOptions;

// Unlike the timeline, the output path is optional: when it is empty, stackLogons prints the rows
// to the console instead of writing a CSV file. Making it required would remove that mode.
Command<O> optionTable() {
  return makeCommand("stack-logons", "stack logons by target user, target computer, source IP address and source computer", stackLogons,
                     {
                         flag("localSrcIpAddresses", 'l', &O::localSrcIpAddresses, "include results when the source IP address is local"),
                         text("output", 'o', &O::output, "save results to a CSV file"),
                         flag("quiet", 'q', &O::quiet, "do not display the launch banner"),
                         text("timeline", 't', &O::timeline, "Dornavel JSONL timeline (profile: any besides all-field-info*)", required),
                     });
}

}  // namespace

// The extern declaration in stack_logons.h gives this const external linkage.
const CommandEntry dispatchStackLogons = commandEntry<optionTable>;
