#include "commands/timelines/split_csv_timeline.h"

#include "cli/dispatch.h"

void splitCsvTimeline(const SplitCsvTimelineOptions&) { commandNotAvailable("split-csv-timeline"); }
