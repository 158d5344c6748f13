/*
 * Hands the command's options to the shared look-up run, with ipLookup supplying the texts, paths
 * and columns.
 */
#include "commands/virustotal/vt_ip_lookup.h"

#include "commands/virustotal/vt_kind.h"
#include "commands/virustotal/vt_lookup.h"

void vtIpLookup(const VtIpLookupOptions& options) {
  // The fields are references into options, which is enough because the run finishes before this
  // call returns.
  virusTotalLookup(ipLookup, {.apiKey = options.apiKey,
                             .list = options.ipList,
                             .jsonOutput = options.jsonOutput,
                             .output = options.output,
                             .rateLimit = options.rateLimit,
                             .quiet = options.quiet});
}
