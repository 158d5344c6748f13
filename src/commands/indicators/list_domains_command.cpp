#include "commands/indicators/indicators.h"

const CommandSpec listDomainsCommand{
    "list-domains",
    "create a list of unique domains to be used with vt-domain-lookup",
    {
     {"includeSubdomains", 's', OptionType::Bool, false, "include subdomains", false, "", 0},
     {"includeWorkstations", 'w', OptionType::Bool, false, "include local workstation names", false, "", 0},
     {"output", 'o', OptionType::String, true, "save results to a text file", false, "", 0},
     {"quiet", 'q', OptionType::Bool, false, "do not display the launch banner", false, "", 0},
     {"timeline", 't', OptionType::String, true, "Dornavel JSONL timeline (profile: any besides all-field-info*)", false, "", 0},
    }};

DispatchOutcome dispatchListDomains(const DispatchArgs& args) {
  return dispatchCommand(listDomainsCommand, args, [](const OptionValues& v) {
    listDomains(v[0].boolValue, v[1].boolValue, v[2].stringValue, v[3].boolValue, v[4].stringValue);
  });
}
