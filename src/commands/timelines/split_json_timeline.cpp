#include "commands/timelines/split_json_timeline.h"

#include "cli/dispatch.h"

void splitJsonTimeline(const SplitJsonTimelineOptions&) { commandNotAvailable("split-json-timeline"); }
