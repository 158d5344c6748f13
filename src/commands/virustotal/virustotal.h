#pragma once
// Sub-commands of this group as the router sees them: option tables and dispatchers.
#include "cli/dispatch.h"

// vt-domain-lookup
extern const CommandSpec vtDomainLookupCommand;
DispatchOutcome dispatchVtDomainLookup(const DispatchArgs& args);

// vt-hash-lookup
extern const CommandSpec vtHashLookupCommand;
DispatchOutcome dispatchVtHashLookup(const DispatchArgs& args);

// vt-ip-lookup
extern const CommandSpec vtIpLookupCommand;
DispatchOutcome dispatchVtIpLookup(const DispatchArgs& args);
