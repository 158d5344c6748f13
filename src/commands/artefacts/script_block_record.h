#pragma once
// What extract-scriptblocks keeps of one PowerShell script block, and the texts made from it:
// the script file's name and bytes, and the block's summary row.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "general/csv.h"
#include "general/safe_name.h"

// The short alert levels seen in a block, one bit per level.
using LevelSet = uint8_t;
// The bit of "info", "low", "med", "high" or "crit"; 0 for any other text.
LevelSet levelBit(std::string_view shortLevel);
// The highest level of the set, "crit" first down to "info"; "N/A" for an empty set.
std::string_view calcMaxAlert(LevelSet levels);

// The part numbers a block holds: every number from 1 to `prefix`, and the others in `others`
// (0, negative ones, and those above a gap), so that a block whose parts come in order holds no
// set at all.
struct PartNumbers {
  int64_t prefix = 0;
  std::unordered_set<int64_t> others;
};

struct ScriptPart {
  int64_t number;  // MessageNumber
  std::string text;
};

// What the summary row of a block shows, as of the line that last finished it (while the block is
// not finished: as of its last collected line, which the end of the timeline finishes it on).
struct BlockSummary {
  std::string path;
  int64_t total = 0;
  size_t partCount = 0;
  LevelSet levels = 0;
  size_t titleCount = 0;  // the first rule titles, those collected by then
};

struct ScriptBlockRecord {
  std::string creationTime;  // Timestamp of the block's first collected line
  std::string computerName;  // Computer of that line
  std::string scriptBlockId;
  // The parts, one per MessageNumber (the first text that came with it), in order of arrival. They
  // are dropped once the block's script is handed over; `numbers` still tells a repeated number.
  std::vector<ScriptPart> parts;
  bool partsInNumberOrder = true;
  PartNumbers numbers;
  LevelSet levels = 0;
  std::vector<std::string> ruleTitles;  // distinct, in order of arrival
  // The keyed hashes (textHash) of the titles seen: a title is new when its hash is. Two titles of
  // a block share a hash about once in 2^64 pairs, and the run's random key keeps anyone from
  // choosing titles that do.
  std::unordered_set<uint64_t> titleHashes;
  // While the block is not finished: the Timestamp and Computer of its last collected line, which
  // name its script if the timeline ends first.
  std::string lastTimestamp;
  std::string lastComputer;
  BlockSummary summary;
  bool finished = false;  // its script is handed over, and its row has a place among the rows
  size_t summaryIndex = 0;
};

// Adds a part unless the record holds its number already; false when it does.
bool addPart(ScriptBlockRecord& record, int64_t number, std::string_view text);
bool holdsPartNumber(const PartNumbers& numbers, int64_t number);
size_t partCount(const PartNumbers& numbers);
// Whether the record holds every part from 1 to `total`: always when `total` is below 1.
bool holdsPartsUpTo(const ScriptBlockRecord& record, int64_t total);
void addRuleTitle(ScriptBlockRecord& record, std::string_view title);
// The record's parts as they go into its script, in MessageNumber order; the record then lets go
// of their texts.
std::string takeScriptText(ScriptBlockRecord& record);
// Sets what the block's row shows to its state now, with the finishing line's path and total.
void noteSummary(ScriptBlockRecord& record, std::string_view path, int64_t total);

// The script file name: computer, timestamp (":" and " " as "_") and id, each in its safe form,
// joined by "-", then ".txt" (for a `copy` above 1, "-<copy>.txt"), shortened as fittedFileName
// does when it is too long for a file name.
std::string scriptFileName(std::string_view timestamp, std::string_view computerName, std::string_view scriptBlockId,
                           int64_t copy = 1);

// The name of a block's script: scriptFileName's, or when a block of this run has that name, the
// first of its "-2", "-3", … forms that none has.
std::string uniqueScriptFileName(FileNames& names, std::string_view timestamp, std::string_view computerName,
                                 std::string_view scriptBlockId);
// Appends a part as it goes into the script: the texts backslash-r-backslash-n and backslash-n become
// CR LF, backslash-t a TAB, and backslash-quote a double quote; every other byte stays as it is.
void appendScriptText(std::string& out, std::string_view part);

// The summary columns, also the header of summary.csv and of the table.
RowTable summaryColumns();
// The row of a block, from its summary: creation time, computer, id, path, "<parts>/<total>", the
// highest level and the rule titles.
RowTable buildSummaryRecord(const ScriptBlockRecord& record);
// The "Alerts" cell: each title in double quotes, with backslash escapes for the backslash, the
// quotes and the control bytes, separated by ", ", with every brace removed.
std::string ruleTitlesText(std::span<const std::string> titles);
// The ANSI colour code of a row by its "Level" cell; empty for "info" and anything else.
std::string_view levelColourCode(std::string_view level);
