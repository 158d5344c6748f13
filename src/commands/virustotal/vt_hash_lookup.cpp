/*
 * Hands the command's options to the shared look-up run, with hashLookup supplying the texts,
 * paths and columns.
 */
#include "commands/virustotal/vt_hash_lookup.h"

#include "commands/virustotal/vt_kind.h"
#include "commands/virustotal/vt_lookup.h"

void vtHashLookup(const VtHashLookupOptions& options) {
  // The hash list goes in as the generic list; the strings are passed by reference, not copied.
  virusTotalLookup(hashLookup, {.apiKey = options.apiKey,
                             .list = options.hashList,
                             .jsonOutput = options.jsonOutput,
                             .output = options.output,
                             .rateLimit = options.rateLimit,
                             .quiet = options.quiet});
}
