#pragma once
// sysmon-process-tree: the ancestors and descendants of one process GUID, collected from the
// Sysmon process creations of a timeline and printed as an indented tree.
#include <string>

struct CommandEntry;

struct SysmonProcessTreeOptions {
  std::string output;
  std::string processGuid;
  bool quiet;
  std::string timeline;
};

void sysmonProcessTree(const SysmonProcessTreeOptions& options);

// The router's entry: the option table and the dispatcher (sysmon_process_tree_command.cpp).
extern const CommandEntry dispatchSysmonProcessTree;
