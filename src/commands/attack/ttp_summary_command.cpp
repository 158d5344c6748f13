// The option table of ttp-summary.
#include "cli/command.h"
#include "commands/attack/ttp_summary.h"

namespace {

using O = TtpSummaryOptions;

// The output option has no default here: ttpSummary takes an empty path as the request for a
// console table.
Command<O> optionTable() {
  return makeCommand("ttp-summary", "summarize tactics and techniques found in each computer", ttpSummary,
                     {
                         text("output", 'o', &O::output, "save results to a csv file"),
                         flag("quiet", 'q', &O::quiet, "do not display the launch banner"),
                         text("timeline", 't', &O::timeline, "Dornavel JSONL timeline (profile: any verbose profile)", required),
                     });
}

}  // namespace

// The table function is a template argument, so this entry is tied to it at compile time.
const CommandEntry dispatchTtpSummary = commandEntry<optionTable>;
