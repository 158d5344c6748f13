#include "commands/virustotal/vt_ip_lookup.h"

#include "cli/dispatch.h"

void vtIpLookup(const VtIpLookupOptions&) { commandNotAvailable("vt-ip-lookup"); }
