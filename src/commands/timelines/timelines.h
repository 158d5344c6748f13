#pragma once
// Sub-commands of this group as the router sees them: option tables and dispatchers.
#include "cli/dispatch.h"

// list-undetected-evtx
extern const CommandSpec listUndetectedEvtxCommand;
DispatchOutcome dispatchListUndetectedEvtx(const DispatchArgs& args);

// list-unused-rules
extern const CommandSpec listUnusedRulesCommand;
DispatchOutcome dispatchListUnusedRules(const DispatchArgs& args);

// split-csv-timeline
extern const CommandSpec splitCsvTimelineCommand;
DispatchOutcome dispatchSplitCsvTimeline(const DispatchArgs& args);

// split-json-timeline
extern const CommandSpec splitJsonTimelineCommand;
DispatchOutcome dispatchSplitJsonTimeline(const DispatchArgs& args);
