// The option table of vt-domain-lookup.
#include "cli/command.h"
#include "commands/virustotal/vt_domain_lookup.h"

namespace {

using O = VtDomainLookupOptions;

// Kept in the unnamed namespace because the sibling command sources define a function of the same
// name.
Command<O> optionTable() {
  // The default rate of 4 makes the shared run pause 60 / 4 = 15 seconds after each task start.
  return makeCommand("vt-domain-lookup", "look up a list of domains on VirusTotal", vtDomainLookup,
                     {
                         text("apiKey", 'a', &O::apiKey, "your VirusTotal API key", required),
                         text("domainList", 'd', &O::domainList, "a text file list of domains", required),
                         text("jsonOutput", 'j', &O::jsonOutput, "save all responses to a JSON file"),
                         text("output", 'o', &O::output, "save results to a CSV file", required),
                         integer("rateLimit", 'r', &O::rateLimit, "set the rate per minute for requests", 4),
                         flag("quiet", 'q', &O::quiet, "do not display the launch banner"),
                     });
}

}  // namespace

// The extern declaration in the included header gives this const object external linkage; without
// it the name would be local to this source and the router could not link to it.
const CommandEntry dispatchVtDomainLookup = commandEntry<optionTable>;
