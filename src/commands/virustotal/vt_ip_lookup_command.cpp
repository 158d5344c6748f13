#include "commands/virustotal/virustotal.h"

const CommandSpec vtIpLookupCommand{
    "vt-ip-lookup",
    "look up a list of IP addresses on VirusTotal",
    {
     {"apiKey", 'a', OptionType::String, true, "your VirusTotal API key", false, "", 0},
     {"ipList", 'i', OptionType::String, true, "a text file list of IP addresses", false, "", 0},
     {"jsonOutput", 'j', OptionType::String, false, "save all responses to a JSON file", false, "", 0},
     {"output", 'o', OptionType::String, true, "save results to a CSV file", false, "", 0},
     {"rateLimit", 'r', OptionType::Int, false, "set the rate per minute for requests", false, "", 4},
     {"quiet", 'q', OptionType::Bool, false, "do not display the launch banner", false, "", 0},
    }};

DispatchOutcome dispatchVtIpLookup(const DispatchArgs& args) {
  return dispatchCommand(vtIpLookupCommand, args, [](const OptionValues&) { commandNotAvailable("vt-ip-lookup"); });
}
