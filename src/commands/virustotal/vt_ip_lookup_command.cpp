// The option table of vt-ip-lookup.
#include "cli/command.h"
#include "commands/virustotal/vt_ip_lookup.h"

namespace {

using O = VtIpLookupOptions;

// The member pointers tie each option to its field, so renaming a field of VtIpLookupOptions means
// changing it here and in vtIpLookup too.
Command<O> optionTable() {
  return makeCommand("vt-ip-lookup", "look up a list of IP addresses on VirusTotal", vtIpLookup,
                     {
                         text("apiKey", 'a', &O::apiKey, "your VirusTotal API key", required),
                         text("ipList", 'i', &O::ipList, "a text file list of IP addresses", required),
                         text("jsonOutput", 'j', &O::jsonOutput, "save all responses to a JSON file"),
                         text("output", 'o', &O::output, "save results to a CSV file", required),
                         integer("rateLimit", 'r', &O::rateLimit, "set the rate per minute for requests", 4),
                         flag("quiet", 'q', &O::quiet, "do not display the launch banner"),
                     });
}

}  // namespace

// Defined outside the unnamed namespace and declared extern in the header, since a const object is
// otherwise visible only within its own source.
const CommandEntry dispatchVtIpLookup = commandEntry<optionTable>;
