// The option table of timeline-suspicious-processes.
#include "cli/command.h"
#include "commands/process/timeline_suspicious_processes.h"

namespace {

using O = TimelineSuspiciousProcessesOptions;

// Binds the options to the members that timelineSuspiciousProcesses reads. Without -l the level is
// "high"; without -o the output is empty, which selects labelled blocks on the console instead of
// CSV.
Command<O> optionTable() {
  return makeCommand("timeline-suspicious-processes", "create a CSV timeline of suspicious processes", timelineSuspiciousProcesses,
                     {
                         text("level", 'l', &O::level, "specify the minimum alert level", "high"),
                         text("output", 'o', &O::output, "save results to a CSV file"),
                         flag("quiet", 'q', &O::quiet, "do not display the launch banner"),
                         text("timeline", 't', &O::timeline, "Dornavel JSONL timeline (profile: any besides all-field-info*)", required),
                     });
}

}  // namespace

// Visible to other files only because the included header declares it extern; a namespace-scope
// const is otherwise internal.
const CommandEntry dispatchTimelineSuspiciousProcesses = commandEntry<optionTable>;
