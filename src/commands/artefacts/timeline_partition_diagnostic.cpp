#include "commands/artefacts/timeline_partition_diagnostic.h"

#include <array>
#include <iterator>
#include <string_view>
#include <vector>

#include "commands/artefacts/volume_serial.h"
#include "general/console.h"
#include "general/csv.h"
#include "general/json.h"
#include "general/output_file.h"
#include "general/scan.h"
#include "general/skeleton.h"
#include "general/table.h"

namespace {

constexpr std::string_view columns[] = {"Timestamp", "Computer", "Manufacturer", "Model", "Revision",
                                        "SerialNumber", "VSN0", "VSN1", "VSN2", "VSN3"};
constexpr size_t columnCount = std::size(columns);

// The row of a selected event, its members read in the order in which a missing one ends the run.
RowTable partitionRow(JsonNode record) {
  RowTable row;
  row.reserve(columnCount);
  row.emplace_back(requireText(record, "Timestamp"));
  row.emplace_back(requireText(record, "Computer"));
  JsonNode details = requireMember(record, "Details");
  for (std::string_view key : {"Manufacturer", "Model", "Revision", "SerialNumber"}) {
    row.emplace_back(requireText(details, key));
  }
  for (std::string& serial : extractVsn(record)) row.push_back(serial.empty() ? "n/a" : std::move(serial));
  return row;
}

}  // namespace

void timelinePartitionDiagnostic(const TimelinePartitionDiagnosticOptions& options) {
  const StartTime start = startJsonTimelineCommand(options.quiet, options.timeline);
  refuseOutputOverInput(options.timeline, options.output);
  outputCommandIntro("Started the Timeline partition diagnostic command",
                     {"This command will create a CSV timeline of partition diagnostic."}, StepForm::Compact);
  int64_t totalLines = outputLineCount(options.timeline, StepForm::Spaced);

  std::vector<RowTable> rows;
  using KeptRow = std::array<std::string_view, columnCount>;
  scanTimeline<KeptRow>(
      options.timeline, totalLines,
      [&](JsonNode record, LineOutput<KeptRow>& out) {
        if (requireInt(record, "EventID") != 1006) return;
        if (requireText(record, "Channel") != "MS-Win-Partition/Diagnostic") return;
        const RowTable row = partitionRow(record);
        KeptRow kept;
        for (size_t i = 0; i < columnCount; ++i) kept[i] = keepText(out, row[i]);
        emitResult(out, kept);
      },
      [&](const KeptRow& row) { rows.emplace_back(row.begin(), row.end()); });

  if (options.output.empty()) {
    ConsoleTable table;
    table.reserve(rows.size() + 1);
    table.emplace_back(std::begin(columns), std::end(columns));
    for (RowTable& row : rows) {
      for (std::string& cell : row) cell = consoleText(cell);
      table.push_back(std::move(row));
    }
    echo("");
    echoTable(table, terminalWidth(), boxSeparators);
    echo("");
  } else {
    OutputFile file;
    openOutputFile(file, options.output);
    commaJoinedRow(file, RowTable(std::begin(columns), std::end(columns)), false);
    for (const RowTable& row : rows) commaJoinedRow(file, row, true);
    int64_t size = closeOutputFile(file);
    echo("");
    outputSavedFile("Saved results to ", options.output, size);
    echo("");
  }
  outputElapsedTime(start);
}
