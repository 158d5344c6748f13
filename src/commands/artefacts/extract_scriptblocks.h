#pragma once
// extract-scriptblocks: the PowerShell 4104 script blocks of a timeline reassembled from their
// parts, one script file per block in an output directory, with summary.csv and a summary table.
#include <cstdint>
#include <string>
#include <string_view>

#include "general/json.h"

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

// What a collected line gives; the views point into the parsed record.
struct ScriptBlockLine {
  std::string_view level;
  std::string_view timestamp;
  std::string_view computer;
  std::string_view ruleTitle;
  std::string_view scriptBlock;
  std::string_view scriptBlockId;
  int64_t messageNumber = 0;
  int64_t messageTotal = 0;
  std::string_view path;  // "no-path" when absent, empty or not a text
};

// Reads a line of the timeline: true when it is an event 4104 at or above `minLevel` that has
// every member the command needs. A missing EventID, or Level on an event 4104, a record that is
// not an object, and a Details or ExtraFieldInfo that is not an object raise; any other missing
// member makes the line one that is skipped (false).
bool readScriptBlockLine(JsonNode record, std::string_view minLevel, ScriptBlockLine& line);
