// The option table of split-csv-timeline.
#include "cli/command.h"
#include "commands/timelines/split_csv_timeline.h"

namespace {

using O = SplitCsvTimelineOptions;

// The last text of the output entry is its default, so splitCsvTimeline gets "output" as the
// directory when -o is absent. The help text repeats that value, so change both together.
Command<O> optionTable() {
  return makeCommand("split-csv-timeline", "split up a large CSV file into smaller ones based on the computer name", splitCsvTimeline,
                     {
                         flag("makeMultiline", 'm', &O::makeMultiline, "output fields in multiple lines"),
                         text("output", 'o', &O::output, "output directory (default: output)", "output"),
                         flag("quiet", 'q', &O::quiet, "do not display the launch banner"),
                         text("timeline", 't', &O::timeline, "Dornavel non-multiline CSV timeline (profile: any)", required),
                     });
}

}  // namespace

// Must stay below optionTable, which it names as its template argument.
const CommandEntry dispatchSplitCsvTimeline = commandEntry<optionTable>;
