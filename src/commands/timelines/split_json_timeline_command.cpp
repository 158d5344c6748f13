// The option table of split-json-timeline.
#include "cli/command.h"
#include "commands/timelines/split_json_timeline.h"

namespace {

using O = SplitJsonTimelineOptions;

// The member pointers tie each option to SplitJsonTimelineOptions, which splitJsonTimeline then
// receives. Unlike the CSV split there is no multiline flag: that command passes false for it on
// every line.
Command<O> optionTable() {
  return makeCommand("split-json-timeline", "split up a large JSONL timeline into smaller ones based on the computer name", splitJsonTimeline,
                     {
                         text("output", 'o', &O::output, "output directory (default: output)", "output"),
                         flag("quiet", 'q', &O::quiet, "do not display the launch banner"),
                         text("timeline", 't', &O::timeline, "Dornavel JSONL timeline (profile: any)", required),
                     });
}

}  // namespace

// Defined outside the unnamed namespace so that other files can link to it.
const CommandEntry dispatchSplitJsonTimeline = commandEntry<optionTable>;
