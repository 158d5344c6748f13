#include "commands/indicators/indicators.h"

const CommandSpec listHashesCommand{
    "list-hashes",
    "create a list of process hashes to be used with vt-hash-lookup",
    {
     {"level", 'l', OptionType::String, false, "specify the minimum alert level", false, "high", 0},
     {"output", 'o', OptionType::String, true, "specify the base name to save results to text files (ex: -o case-1)", false, "", 0},
     {"quiet", 'q', OptionType::Bool, false, "do not display the launch banner", false, "", 0},
     {"timeline", 't', OptionType::String, true, "Dornavel JSONL timeline (profile: any besides all-field-info*)", false, "", 0},
    }};

DispatchOutcome dispatchListHashes(const DispatchArgs& args) {
  return dispatchCommand(listHashesCommand, args, [](const OptionValues& v) {
    listHashes(v[0].stringValue, v[1].stringValue, v[2].boolValue, v[3].stringValue);
  });
}
