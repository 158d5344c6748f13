#include "commands/attack/attack.h"

const CommandSpec ttpVisualizeCommand{
    "ttp-visualize",
    "extract TTPs and create a JSON file to visualize in MITRE ATT&CK Navigator",
    {
     {"output", 'o', OptionType::String, false, "save results to a json file", false, "mitre-attack-navigator.json", 0},
     {"quiet", 'q', OptionType::Bool, false, "do not display the launch banner", false, "", 0},
     {"timeline", 't', OptionType::String, true, "Dornavel JSONL timeline (profile: any verbose profile)", false, "", 0},
    }};

DispatchOutcome dispatchTtpVisualize(const DispatchArgs& args) {
  return dispatchCommand(ttpVisualizeCommand, args, [](const OptionValues&) { commandNotAvailable("ttp-visualize"); });
}
