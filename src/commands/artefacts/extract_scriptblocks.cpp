#include "commands/artefacts/extract_scriptblocks.h"

#include <optional>
#include <vector>

#include "commands/artefacts/script_block_record.h"
#include "commands/artefacts/script_writer.h"
#include "general/console.h"
#include "general/csv.h"
#include "general/errors.h"
#include "general/levels.h"
#include "general/output_file.h"
#include "general/scan.h"
#include "general/skeleton.h"
#include "general/string_table.h"
#include "general/table.h"
#include "general/timeline.h"

bool readScriptBlockLine(JsonNode record, std::string_view minLevel, ScriptBlockLine& line) {
  if (requireInt(record, "EventID") != 4104) return false;
  line.level = requireText(record, "Level");
  if (!isMinLevel(line.level, minLevel)) return false;
  // The members of a selected line in the order in which they are read: the first absent one
  // makes the line skipped.
  auto readPresent = [](JsonNode node, std::string_view key, std::string_view& text) {
    std::optional<JsonNode> value = optionalMember(node, key);
    if (value) text = textOr(*value);
    return value.has_value();
  };
  if (!readPresent(record, "Timestamp", line.timestamp) || !readPresent(record, "Computer", line.computer) ||
      !readPresent(record, "RuleTitle", line.ruleTitle)) {
    return false;
  }
  std::optional<JsonNode> details = optionalMember(record, "Details");
  if (!details || !readPresent(*details, "ScriptBlock", line.scriptBlock)) return false;
  std::optional<JsonNode> extra = optionalMember(record, "ExtraFieldInfo");
  if (!extra || !readPresent(*extra, "ScriptBlockId", line.scriptBlockId)) return false;
  std::optional<JsonNode> number = optionalMember(*extra, "MessageNumber");
  std::optional<JsonNode> total = optionalMember(*extra, "MessageTotal");
  if (!number || !total) return false;
  line.messageNumber = intOr(*number);
  line.messageTotal = intOr(*total);
  line.path = extractStr(*extra, "Path");
  if (line.path.empty()) line.path = "no-path";
  return true;
}

namespace {

constexpr size_t levelColumn = 5;

// The state of one run: the blocks seen so far and the summary rows of the finished ones.
struct Reassembly {
  std::string outputDir;
  // The number of the timeline's last line, which finishes its block with the parts collected so
  // far, also when a line feed does not end it.
  int64_t lastLineNumber = 0;
  // The block of that line, when it is collected: it keeps its part texts once finished, because
  // the last line may finish it again and its script then gets every part.
  std::optional<std::string> lastLineBlockId;
  StringTable<ScriptBlockRecord> blockRecords;
  std::vector<RowTable> summaryRows;  // in order of first finishing
  ScriptWriter writer;
};

// The id of the block that a timeline line is collected into, if it is.
std::optional<std::string> collectedBlockId(const std::string& text, std::string_view minLevel) {
  JsonLineParser parser;
  ScriptBlockLine line;
  try {
    if (readScriptBlockLine(parseJsonText(parser, text), minLevel, line)) return std::string(line.scriptBlockId);
  } catch (const UnhandledError&) {
    // The pass reports the line when it reaches it.
  }
  return std::nullopt;
}

// Hands the block's script over to be written whole, its parts joined in order of arrival.
void outputScriptText(Reassembly& run, const ScriptBlockRecord& record) {
  std::string text;
  for (const std::string& part : record.parts) appendScriptText(text, part);
  handOverScript(run.writer, record.scriptPath, std::move(text));
}

// Finishes a block on `line`. A block has one script file, named after the line that first
// finishes it; a later finishing that writes the script again rewrites that same file, so no two
// files ever claim one block. The summary row is set at every finishing and keeps its place.
void finishBlock(Reassembly& run, ScriptBlockRecord& record, const ScriptBlockLine& line, int64_t total,
                 bool writeScript) {
  if (record.scriptPath.empty()) {
    record.scriptPath = run.outputDir + "/" + scriptFileName(line.timestamp, line.computer, record.scriptBlockId);
    record.summaryIndex = run.summaryRows.size();
    run.summaryRows.emplace_back();
  }
  if (writeScript) outputScriptText(run, record);
  run.summaryRows[record.summaryIndex] = buildSummaryRecord(line.path, total, record);
  if (record.partsHeld && record.scriptBlockId != run.lastLineBlockId) dropParts(record);
}

void collectLine(Reassembly& run, const ScriptBlockLine& line, int64_t lineNumber) {
  ScriptBlockRecord& record = valueFor(run.blockRecords, line.scriptBlockId);
  if (record.partCount == 0) {
    record.creationTime = line.timestamp;
    record.computerName = line.computer;
    record.scriptBlockId = line.scriptBlockId;
  }
  record.levels |= levelBit(line.level);
  addRuleTitle(record, line.ruleTitle);
  addPart(record, line.scriptBlock);

  const bool finished = !record.scriptPath.empty();
  if (line.messageNumber == line.messageTotal) {
    // Its last part finishes a block; finishing it again only renews the summary row.
    finishBlock(run, record, line, line.messageNumber, !finished);
  } else if (lineNumber == run.lastLineNumber) {
    // The end of the timeline finishes the block with the parts collected so far; a block finished
    // before gets its script rewritten with every part.
    finishBlock(run, record, line, line.messageTotal, record.partsHeld);
  }
}

void outputSummary(const std::vector<RowTable>& rows, const std::string& outputDir) {
  if (rows.empty()) {
    echo("No malicious powershell script block were found. There are either no malicious powershell script block "
         "or you need to change the level.");
    return;
  }
  const std::string path = outputDir + "/summary.csv";
  OutputFile file;
  openOutputFileInDirectory(file, path);
  commaJoinedRow(file, summaryColumns, true);
  ConsoleTable table;
  table.reserve(rows.size() + 1);
  table.push_back(summaryColumns);
  for (const RowTable& row : rows) {
    commaJoinedRow(file, row, true);
    // Every cell of a row in the colour of its level.
    const std::string_view code = levelColourCode(row[levelColumn]);
    std::vector<std::string>& cells = table.emplace_back();
    for (const std::string& cell : row) {
      cells.push_back(code.empty() ? consoleText(cell) : std::string(code) + consoleText(cell) + "\x1b[0m");
    }
  }
  int64_t size = closeOutputFile(file);
  echoTableSepsWithStyled(table, terminalWidth(), boxSeparators);
  echo("");
  echo("The extracted PowerShell ScriptBlock is saved in the directory: " + outputDir);
  outputSavedFile("Saved summary file: ", path, size);
}

}  // namespace

void extractScriptblocks(const ExtractScriptblocksOptions& options) {
  const StartTime start = startJsonTimelineCommand(options.quiet, options.timeline);
  checkMinLevelOption(options.level, "low");
  requireOutputDirectory(options.output);
  refuseOutputOverInput(options.timeline, options.output + "/summary.csv");
  outputCommandIntro("Started the Extract ScriptBlock command.", {"This command will extract PowerShell Script Block."},
                     StepForm::Compact);
  int64_t totalLines = outputLineCount(options.timeline, StepForm::Compact);
  echo(alertLevelPhrase("Extracting PowerShell ScriptBlocks", options.level, ". Please wait."));
  echo("");
  ensureOutputDir(options.output, DirForm::Announcing);

  Reassembly run;
  run.writer.timeline = options.timeline;
  run.outputDir = options.output;
  // The line count is one more than the lines read when a line feed ends the file.
  TimelineTail tail = readTimelineTail(options.timeline);
  run.lastLineNumber = tail.endsWithLineFeed ? totalLines - 1 : totalLines;
  run.lastLineBlockId = collectedBlockId(tail.lastLine, options.level);
  try {
    scanTimeline<ScriptBlockLine>(
        options.timeline, totalLines,
        [&](JsonNode record, LineOutput<ScriptBlockLine>& out) {
          ScriptBlockLine line;
          if (!readScriptBlockLine(record, options.level, line)) return;
          for (std::string_view* text : {&line.level, &line.timestamp, &line.computer, &line.ruleTitle,
                                         &line.scriptBlock, &line.scriptBlockId, &line.path}) {
            *text = keepText(out, *text);
          }
          emitResult(out, line);
        },
        [&](const ScriptBlockLine& line, int64_t lineNumber) { collectLine(run, line, lineNumber); });
  } catch (...) {
    // A script that failed before this line ended the run first.
    finishScripts(run.writer);
    throw;
  }
  finishScripts(run.writer);
  echo("");
  outputSummary(run.summaryRows, options.output);
  echo("");
  outputElapsedTime(start);
}
