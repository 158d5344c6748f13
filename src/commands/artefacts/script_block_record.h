#pragma once
// What extract-scriptblocks keeps of one PowerShell script block, and the texts made from it:
// the script file's name and bytes, and the block's summary row.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "general/csv.h"

// The short alert levels seen in a block, one bit per level.
using LevelSet = uint8_t;
// The bit of "info", "low", "med", "high" or "crit"; 0 for any other text.
LevelSet levelBit(std::string_view shortLevel);
// The highest level of the set, "crit" first down to "info"; "N/A" for an empty set.
std::string_view calcMaxAlert(LevelSet levels);

struct ScriptBlockRecord {
  std::string creationTime;  // Timestamp of the block's first collected line
  std::string computerName;  // Computer of that line
  std::string scriptBlockId;
  // The distinct part texts in order of arrival. They are dropped once the block's script is
  // written (`partsHeld` false); `partCount` and the hashes below still count and de-duplicate the
  // parts that arrive later.
  std::vector<std::string> parts;
  bool partsHeld = true;
  size_t partCount = 0;
  LevelSet levels = 0;
  std::vector<std::string> ruleTitles;  // distinct, in order of arrival
  // The keyed hashes (textHash) of the parts and of the titles seen: a text is new when its hash
  // is. Two texts of a block share a hash about once in 2^64 pairs, and the run's random key
  // keeps anyone from choosing texts that do.
  std::unordered_set<uint64_t> partHashes;
  std::unordered_set<uint64_t> titleHashes;
  // Set when the block is first finished: its script file and its row among the summary rows.
  std::string scriptPath;
  size_t summaryIndex = 0;
};

// Adds a part or a rule title unless the record already holds that text.
void addPart(ScriptBlockRecord& record, std::string_view text);
void addRuleTitle(ScriptBlockRecord& record, std::string_view title);
// Frees the part texts; the record keeps counting its parts.
void dropParts(ScriptBlockRecord& record);

// The script file name: computer, timestamp (":" and " " as "_") and id, each in its safe form,
// joined by "-", then ".txt", shortened as fittedFileName does when it is too long for a file name.
std::string scriptFileName(std::string_view timestamp, std::string_view computerName, std::string_view scriptBlockId);
// Appends a part as it goes into the script: the texts backslash-r-backslash-n and backslash-n become
// CR LF, backslash-t a TAB, and backslash-quote a double quote; every other byte stays as it is.
void appendScriptText(std::string& out, std::string_view part);

// The summary columns, also the header of summary.csv and of the table.
extern const RowTable summaryColumns;
// The row of a finished block: creation time, computer, id, path, "<parts>/<total>", the highest
// level and the rule titles.
RowTable buildSummaryRecord(std::string_view path, int64_t total, const ScriptBlockRecord& record);
// The "Alerts" cell: each title in double quotes, with backslash escapes for the backslash, the
// quotes and the control bytes, separated by ", ", with every brace removed.
std::string ruleTitlesText(const std::vector<std::string>& titles);
// The ANSI colour code of a row by its "Level" cell; empty for "info" and anything else.
std::string_view levelColourCode(std::string_view level);
