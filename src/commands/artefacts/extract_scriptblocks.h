#pragma once
// extract-scriptblocks: extract and reassemble PowerShell EID 4104 script block logs.
#include <string>

struct CommandEntry;

struct ExtractScriptblocksOptions {
  std::string level;
  std::string output;
  bool quiet;
  std::string timeline;
};

void extractScriptblocks(const ExtractScriptblocksOptions& options);

// The router's entry: the option table and the dispatcher (extract_scriptblocks_command.cpp).
extern const CommandEntry dispatchExtractScriptblocks;
