#include "commands/virustotal/vt_domain_lookup.h"

#include "cli/dispatch.h"

void vtDomainLookup(const VtDomainLookupOptions&) { commandNotAvailable("vt-domain-lookup"); }
