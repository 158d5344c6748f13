#include "commands/timelines/timelines.h"

const CommandSpec listUndetectedEvtxCommand{
    "list-undetected-evtx",
    "create a list of undetected evtx files",
    {
     {"columnName", 'c', OptionType::String, false, "specify a custom column header name", false, "EvtxFile", 0},
     {"evtxDir", 'e', OptionType::String, true, "directory of .evtx files you scanned with Dornavel", false, "", 0},
     {"output", 'o', OptionType::String, false, "save the results to a text file (default: stdout)", false, "", 0},
     {"quiet", 'q', OptionType::Bool, false, "do not display the launch banner", false, "", 0},
     {"timeline", 't', OptionType::String, true, "Dornavel CSV timeline (profile: any verbose profile)", false, "", 0},
    }};

DispatchOutcome dispatchListUndetectedEvtx(const DispatchArgs& args) {
  return dispatchCommand(listUndetectedEvtxCommand, args, [](const OptionValues&) { commandNotAvailable("list-undetected-evtx"); });
}
