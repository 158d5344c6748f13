// The option table of vt-hash-lookup.
#include "cli/command.h"
#include "commands/virustotal/vt_hash_lookup.h"

namespace {

using O = VtHashLookupOptions;

// Unlike its domain and IP counterparts, this table does not mark output as required; the shared
// run writes the results file only when that path is not empty.
Command<O> optionTable() {
  return makeCommand("vt-hash-lookup", "look up a list of hashes on VirusTotal", vtHashLookup,
                     {
                         text("apiKey", 'a', &O::apiKey, "your VirusTotal API key", required),
                         text("hashList", 'H', &O::hashList, "a text file list of hashes", required),
                         text("jsonOutput", 'j', &O::jsonOutput, "save all responses to a JSON file"),
                         text("output", 'o', &O::output, "save results to a text file"),
                         integer("rateLimit", 'r', &O::rateLimit, "set the rate per minute for requests", 4),
                         flag("quiet", 'q', &O::quiet, "do not display the launch banner"),
                     });
}

}  // namespace

// Const objects are local to their source by default, so the header's extern declaration must be
// seen first for other sources to link to this one.
const CommandEntry dispatchVtHashLookup = commandEntry<optionTable>;
