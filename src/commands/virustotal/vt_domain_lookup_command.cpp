#include "commands/virustotal/virustotal.h"

const CommandSpec vtDomainLookupCommand{
    "vt-domain-lookup",
    "look up a list of domains on VirusTotal",
    {
     {"apiKey", 'a', OptionType::String, true, "your VirusTotal API key", false, "", 0},
     {"domainList", 'd', OptionType::String, true, "a text file list of domains", false, "", 0},
     {"jsonOutput", 'j', OptionType::String, false, "save all responses to a JSON file", false, "", 0},
     {"output", 'o', OptionType::String, true, "save results to a CSV file", false, "", 0},
     {"rateLimit", 'r', OptionType::Int, false, "set the rate per minute for requests", false, "", 4},
     {"quiet", 'q', OptionType::Bool, false, "do not display the launch banner", false, "", 0},
    }};

DispatchOutcome dispatchVtDomainLookup(const DispatchArgs& args) {
  return dispatchCommand(vtDomainLookupCommand, args, [](const OptionValues&) { commandNotAvailable("vt-domain-lookup"); });
}
