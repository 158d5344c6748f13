#include "commands/timelines/list_undetected_evtx.h"

#include "cli/dispatch.h"

void listUndetectedEvtxFiles(const ListUndetectedEvtxFilesOptions&) { commandNotAvailable("list-undetected-evtx"); }
