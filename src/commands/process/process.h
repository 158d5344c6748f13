#pragma once
// Sub-commands of this group as the router sees them: option tables and dispatchers.
#include "cli/dispatch.h"

// timeline-suspicious-processes
extern const CommandSpec timelineSuspiciousProcessesCommand;
DispatchOutcome dispatchTimelineSuspiciousProcesses(const DispatchArgs& args);

// sysmon-process-tree
extern const CommandSpec sysmonProcessTreeCommand;
DispatchOutcome dispatchSysmonProcessTree(const DispatchArgs& args);

// Command routines, called by the dispatchers with the option values in parameter order.
void timelineSuspiciousProcesses(const std::string& level, const std::string& output, bool quiet,
                                 const std::string& timeline);
void sysmonProcessTree(const std::string& output, const std::string& processGuid, bool quiet,
                       const std::string& timeline);
