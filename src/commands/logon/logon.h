#pragma once
// Sub-commands of this group as the router sees them: option tables and dispatchers.
#include "cli/dispatch.h"

// timeline-logon
extern const CommandSpec timelineLogonCommand;
DispatchOutcome dispatchTimelineLogon(const DispatchArgs& args);

// stack-logons
extern const CommandSpec stackLogonsCommand;
DispatchOutcome dispatchStackLogons(const DispatchArgs& args);
