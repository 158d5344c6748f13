#include "commands/artefacts/extract_scriptblocks.h"

#include <optional>
#include <vector>

#include "commands/artefacts/script_block_record.h"
#include "commands/artefacts/script_writer.h"
#include "general/console.h"
#include "general/csv.h"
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
  OutputDirectory outputDir;
  // The number of the timeline's last line, which finishes its block once more, also when a line
  // feed does not end it.
  int64_t lastLineNumber = 0;
  StringTable<ScriptBlockRecord> blockRecords;
  // In order of first finishing. A row is built once its block can change no more: at the end of
  // the timeline, or when its id begins a block anew.
  std::vector<RowTable> summaryRows;
  FileNames scriptNames;
  ScriptWriter writer;
};

// Hands the block's script over, named after its last collected line, which finishes it, and
// gives its row a place.
void finishBlock(Reassembly& run, ScriptBlockRecord& record) {
  std::string path =
      run.outputDir.path + "/" +
      uniqueScriptFileName(run.scriptNames, record.lastTimestamp, record.lastComputer, record.scriptBlockId);
  handOverScript(run.writer, std::move(path), takeScriptText(record));
  record.finished = true;
  record.summaryIndex = run.summaryRows.size();
  run.summaryRows.emplace_back();
  std::string().swap(record.lastTimestamp);
  std::string().swap(record.lastComputer);
}

void collectLine(Reassembly& run, const ScriptBlockLine& line, int64_t lineNumber) {
  ScriptBlockRecord& record = valueFor(run.blockRecords, line.scriptBlockId);
  if (record.finished && !holdsPartNumber(record.numbers, line.messageNumber)) {
    // A part that the finished block's script does not hold (a number outside the total it was
    // finished with): the block is done, and its id begins a new one with this line, so that the
    // part is written too.
    run.summaryRows[record.summaryIndex] = buildSummaryRecord(record);
    record = ScriptBlockRecord{};
  }
  if (partCount(record.numbers) == 0) {
    record.creationTime = line.timestamp;
    record.computerName = line.computer;
    record.scriptBlockId = line.scriptBlockId;
  }
  record.levels |= levelBit(line.level);
  addRuleTitle(record, line.ruleTitle);
  addPart(record, line.messageNumber, line.scriptBlock);  // a repeated number counts once

  if (!record.finished) {
    record.lastTimestamp = line.timestamp;
    record.lastComputer = line.computer;
    noteSummary(record, line.path, line.messageTotal);
    // Finished once it holds every part from 1 to the total, in whatever order they came.
    if (holdsPartsUpTo(record, line.messageTotal)) finishBlock(run, record);
  } else if (line.messageNumber == line.messageTotal || lineNumber == run.lastLineNumber) {
    // Its last part again, or the end of the timeline, finishes it again: the row shows the block
    // as of this line and keeps its place; the script stays as it was written.
    noteSummary(record, line.path, line.messageTotal);
  }
}

// The end of the timeline finishes every block still missing parts on its last collected line,
// with the parts it holds, in the order their ids first came; then every row is built and the
// record let go.
void finishTimeline(Reassembly& run) {
  for (auto& entry : run.blockRecords.entries) {
    ScriptBlockRecord& record = entry.value;
    if (!record.finished) finishBlock(run, record);
    run.summaryRows[record.summaryIndex] = buildSummaryRecord(record);
    record = ScriptBlockRecord{};
  }
}

void outputSummary(const std::vector<RowTable>& rows, const OutputDirectory& outputDir) {
  if (rows.empty()) {
    echo("No malicious powershell script block were found. There are either no malicious powershell script block "
         "or you need to change the level.");
    return;
  }
  const std::string path = outputDir.path + "/summary.csv";
  OutputFile file;
  openOutputFileInDirectory(file, outputDir, "summary.csv");
  commaJoinedRow(file, summaryColumns(), true);
  ConsoleTable table;
  table.reserve(rows.size() + 1);
  table.push_back(summaryColumns());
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
  echoTable(table, terminalWidth(), boxSeparators);
  echo("");
  echo("The extracted PowerShell ScriptBlock is saved in the directory: " + outputDir.path);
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
  openOutputDirectory(run.outputDir, options.output);
  run.writer.directory = &run.outputDir;
  // The line count is one more than the lines read when a line feed ends the file.
  run.lastLineNumber = readTimelineTail(options.timeline).endsWithLineFeed ? totalLines - 1 : totalLines;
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
  finishTimeline(run);
  finishScripts(run.writer);
  echo("");
  outputSummary(run.summaryRows, run.outputDir);
  echo("");
  outputElapsedTime(start);
}
