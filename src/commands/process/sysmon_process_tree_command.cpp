// The option table of sysmon-process-tree.
#include "cli/command.h"
#include "commands/process/sysmon_process_tree.h"

namespace {

using O = SysmonProcessTreeOptions;

// Each entry ties an option to a struct member by pointer. Only processGuid and timeline are
// required; an empty output makes sysmonProcessTree print to the console.
Command<O> optionTable() {
  return makeCommand("sysmon-process-tree", "output the process tree of a certain process", sysmonProcessTree,
                     {
                         text("output", 'o', &O::output, "save results to a text file"),
                         text("processGuid", 'p', &O::processGuid, "sysmon process GUID", required),
                         flag("quiet", 'q', &O::quiet, "do not display the launch banner"),
                         text("timeline", 't', &O::timeline, "Dornavel JSONL timeline (profile: any besides all-field-info*)", required),
                     });
}

}  // namespace

// The header's extern declaration gives this const external linkage; without it the name would
// stay local here.
const CommandEntry dispatchSysmonProcessTree = commandEntry<optionTable>;
