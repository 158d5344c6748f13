#include "commands/indicators/indicators.h"

const CommandSpec listIpAddressesCommand{
    "list-ip-addresses",
    "create a list of unique target and/or source IP addresses to be used with vt-ip-lookup",
    {
     {"inbound", 'i', OptionType::Bool, false, "include inbound traffic", true, "", 0},
     {"outbound", 'O', OptionType::Bool, false, "include outbound traffic", true, "", 0},
     {"output", 'o', OptionType::String, true, "save results to a text file", false, "", 0},
     {"privateIp", 'p', OptionType::Bool, false, "include private IP addresses", false, "", 0},
     {"quiet", 'q', OptionType::Bool, false, "do not display the launch banner", false, "", 0},
     {"timeline", 't', OptionType::String, true, "Dornavel JSONL timeline (profile: any besides all-field-info*)", false, "", 0},
    }};

DispatchOutcome dispatchListIpAddresses(const DispatchArgs& args) {
  return dispatchCommand(listIpAddressesCommand, args, [](const OptionValues& v) {
    listIpAddresses(v[0].boolValue, v[1].boolValue, v[2].stringValue, v[3].boolValue, v[4].boolValue,
                    v[5].stringValue);
  });
}
