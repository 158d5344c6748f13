// The option table of ttp-visualize.
#include "cli/command.h"
#include "commands/attack/ttp_visualize.h"

namespace {

using O = TtpVisualizeOptions;

// ttpVisualize has no console form, so output carries a default file name; that name also goes
// through the check against overwriting the timeline.
Command<O> optionTable() {
  return makeCommand("ttp-visualize", "extract TTPs and create a JSON file to visualize in MITRE ATT&CK Navigator", ttpVisualize,
                     {
                         text("output", 'o', &O::output, "save results to a json file", "mitre-attack-navigator.json"),
                         flag("quiet", 'q', &O::quiet, "do not display the launch banner"),
                         text("timeline", 't', &O::timeline, "Dornavel JSONL timeline (profile: any verbose profile)", required),
                     });
}

}  // namespace

// The entry takes optionTable itself as its template argument, not a table built beforehand.
const CommandEntry dispatchTtpVisualize = commandEntry<optionTable>;
