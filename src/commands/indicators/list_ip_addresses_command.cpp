// The option table of list-ip-addresses.
#include "cli/command.h"
#include "commands/indicators/list_ip_addresses.h"

namespace {

using O = ListIpAddressesOptions;

// Both directions default to true, so they are turned off with -i=false or -O=false. Outbound uses
// a capital O because the small letter belongs to the output path, and swapping the two would
// change what existing command lines mean.
Command<O> optionTable() {
  return makeCommand("list-ip-addresses", "create a list of unique target and/or source IP addresses to be used with vt-ip-lookup", listIpAddresses,
                     {
                         flag("inbound", 'i', &O::inbound, "include inbound traffic", true),
                         flag("outbound", 'O', &O::outbound, "include outbound traffic", true),
                         text("output", 'o', &O::output, "save results to a text file", required),
                         flag("privateIp", 'p', &O::privateIp, "include private IP addresses"),
                         flag("quiet", 'q', &O::quiet, "do not display the launch banner"),
                         text("timeline", 't', &O::timeline, "Dornavel JSONL timeline (profile: any besides all-field-info*)", required),
                     });
}

}  // namespace

// The extern declaration in list_ip_addresses.h makes this const visible to other sources.
const CommandEntry dispatchListIpAddresses = commandEntry<optionTable>;
