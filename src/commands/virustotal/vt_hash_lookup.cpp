#include "commands/virustotal/vt_hash_lookup.h"

#include "cli/dispatch.h"

void vtHashLookup(const VtHashLookupOptions&) { commandNotAvailable("vt-hash-lookup"); }
