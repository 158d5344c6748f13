#include "commands/virustotal/virustotal.h"

const CommandSpec vtHashLookupCommand{
    "vt-hash-lookup",
    "look up a list of hashes on VirusTotal",
    {
     {"apiKey", 'a', OptionType::String, true, "your VirusTotal API key", false, "", 0},
     {"hashList", 'H', OptionType::String, true, "a text file list of hashes", false, "", 0},
     {"jsonOutput", 'j', OptionType::String, false, "save all responses to a JSON file", false, "", 0},
     {"output", 'o', OptionType::String, false, "save results to a text file", false, "", 0},
     {"rateLimit", 'r', OptionType::Int, false, "set the rate per minute for requests", false, "", 4},
     {"quiet", 'q', OptionType::Bool, false, "do not display the launch banner", false, "", 0},
    }};

DispatchOutcome dispatchVtHashLookup(const DispatchArgs& args) {
  return dispatchCommand(vtHashLookupCommand, args, [](const OptionValues&) { commandNotAvailable("vt-hash-lookup"); });
}
