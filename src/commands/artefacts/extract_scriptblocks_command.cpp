#include "commands/artefacts/artefacts.h"

const CommandSpec extractScriptblocksCommand{
    "extract-scriptblocks",
    "extract and reassemble PowerShell EID 4104 script block logs",
    {
     {"level", 'l', OptionType::String, false, "specify the minimum alert level", false, "low", 0},
     {"output", 'o', OptionType::String, false, "output directory (default: scriptblock-logs)", false, "scriptblock-logs", 0},
     {"quiet", 'q', OptionType::Bool, false, "do not display the launch banner", false, "", 0},
     {"timeline", 't', OptionType::String, true, "Dornavel JSONL timeline (profile: any)", false, "", 0},
    }};

DispatchOutcome dispatchExtractScriptblocks(const DispatchArgs& args) {
  return dispatchCommand(extractScriptblocksCommand, args, [](const OptionValues&) { commandNotAvailable("extract-scriptblocks"); });
}
