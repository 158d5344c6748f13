/*
 * Hands the command's options to the shared look-up run, with domainLookup supplying the texts,
 * paths and columns.
 */
#include "commands/virustotal/vt_domain_lookup.h"

#include "commands/virustotal/vt_kind.h"
#include "commands/virustotal/vt_lookup.h"

void vtDomainLookup(const VtDomainLookupOptions& options) {
  // LookupOptions holds references to these strings, so options must stay alive until the call
  // returns.
  virusTotalLookup(domainLookup, {.apiKey = options.apiKey,
                             .list = options.domainList,
                             .jsonOutput = options.jsonOutput,
                             .output = options.output,
                             .rateLimit = options.rateLimit,
                             .quiet = options.quiet});
}
