#pragma once
// Sub-commands of this group as the router sees them: option tables and dispatchers.
#include "cli/dispatch.h"

// ttp-summary
extern const CommandSpec ttpSummaryCommand;
DispatchOutcome dispatchTtpSummary(const DispatchArgs& args);

// ttp-visualize
extern const CommandSpec ttpVisualizeCommand;
DispatchOutcome dispatchTtpVisualize(const DispatchArgs& args);
