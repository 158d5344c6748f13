// The option table of extract-scriptblocks.
#include "cli/command.h"
#include "commands/artefacts/extract_scriptblocks.h"

namespace {

using O = ExtractScriptblocksOptions;

// Ties each option to the member of O that extractScriptblocks reads; only the timeline is marked
// required, while level and output name a fallback text.
Command<O> optionTable() {
  return makeCommand("extract-scriptblocks", "extract and reassemble PowerShell EID 4104 script block logs", extractScriptblocks,
                     {
                         text("level", 'l', &O::level, "specify the minimum alert level", "low"),
                         text("output", 'o', &O::output, "output directory (default: scriptblock-logs)", "scriptblock-logs"),
                         flag("quiet", 'q', &O::quiet, "do not display the launch banner"),
                         text("timeline", 't', &O::timeline, "Dornavel JSONL timeline (profile: any)", required),
                     });
}

}  // namespace

// The extern declaration in the included header gives this constant external linkage; a
// namespace-scope const would otherwise be local to this file.
const CommandEntry dispatchExtractScriptblocks = commandEntry<optionTable>;
