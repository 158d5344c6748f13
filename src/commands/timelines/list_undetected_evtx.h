#pragma once
// list-undetected-evtx: the .evtx files under a directory that never appear in a CSV timeline's
// EvtxFile column, that is the event logs that produced no detection.
#include <string>

struct CommandEntry;

struct ListUndetectedEvtxFilesOptions {
  std::string columnName;
  std::string evtxDir;
  std::string output;
  bool quiet;
  std::string timeline;
};

void listUndetectedEvtxFiles(const ListUndetectedEvtxFilesOptions& options);

// The router's entry: the option table and the dispatcher (list_undetected_evtx_command.cpp).
extern const CommandEntry dispatchListUndetectedEvtx;
