#include "commands/artefacts/extract_scriptblocks.h"

#include "cli/dispatch.h"

void extractScriptblocks(const ExtractScriptblocksOptions&) { commandNotAvailable("extract-scriptblocks"); }
