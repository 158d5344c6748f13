// The option table of list-undetected-evtx.
#include "cli/command.h"
#include "commands/timelines/list_undetected_evtx.h"

namespace {

using O = ListUndetectedEvtxFilesOptions;

// Each entry ties a long name and a letter to the member it fills, so a new option needs a member
// in the options struct too. Without -c, columnName falls back to "EvtxFile"; evtxDir and timeline
// have no fallback and are marked required.
Command<O> optionTable() {
  return makeCommand("list-undetected-evtx", "create a list of undetected evtx files", listUndetectedEvtxFiles,
                     {
                         text("columnName", 'c', &O::columnName, "specify a custom column header name", "EvtxFile"),
                         text("evtxDir", 'e', &O::evtxDir, "directory of .evtx files you scanned with Dornavel", required),
                         text("output", 'o', &O::output, "save the results to a text file (default: stdout)"),
                         flag("quiet", 'q', &O::quiet, "do not display the launch banner"),
                         text("timeline", 't', &O::timeline, "Dornavel CSV timeline (profile: any verbose profile)", required),
                     });
}

}  // namespace

// The table function is a template argument, bound at compile time.
const CommandEntry dispatchListUndetectedEvtx = commandEntry<optionTable>;
