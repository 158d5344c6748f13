#pragma once
// Sub-commands of this group as the router sees them: option tables and dispatchers.
#include "cli/dispatch.h"

// extract-scriptblocks
extern const CommandSpec extractScriptblocksCommand;
DispatchOutcome dispatchExtractScriptblocks(const DispatchArgs& args);

// timeline-partition-diagnostic
extern const CommandSpec timelinePartitionDiagnosticCommand;
DispatchOutcome dispatchTimelinePartitionDiagnostic(const DispatchArgs& args);
