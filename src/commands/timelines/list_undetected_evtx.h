#pragma once
// list-undetected-evtx: create a list of undetected evtx files.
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
