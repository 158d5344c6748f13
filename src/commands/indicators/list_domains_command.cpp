// The option table of list-domains.
#include "cli/command.h"
#include "commands/indicators/list_domains.h"

namespace {

using O = ListDomainsOptions;

// Each entry ties an option to a member of ListDomainsOptions, which listDomains then receives
// filled in. Both include flags are opt-in, so a plain run lists neither sub-domains nor
// workstation names.
Command<O> optionTable() {
  return makeCommand("list-domains", "create a list of unique domains to be used with vt-domain-lookup", listDomains,
                     {
                         flag("includeSubdomains", 's', &O::includeSubdomains, "include subdomains"),
                         flag("includeWorkstations", 'w', &O::includeWorkstations, "include local workstation names"),
                         text("output", 'o', &O::output, "save results to a text file", required),
                         flag("quiet", 'q', &O::quiet, "do not display the launch banner"),
                         text("timeline", 't', &O::timeline, "Dornavel JSONL timeline (profile: any besides all-field-info*)", required),
                     });
}

}  // namespace

// A const at namespace scope has internal linkage by default; the extern declaration in
// list_domains.h is what lets other sources link to it.
const CommandEntry dispatchListDomains = commandEntry<optionTable>;
