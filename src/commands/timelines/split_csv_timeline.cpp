#include "commands/timelines/split_csv_timeline.h"

#include <algorithm>
#include <string_view>

#include "commands/timelines/split_files.h"
#include "general/banner.h"
#include "general/console.h"
#include "general/csv_reader.h"
#include "general/csv_scan.h"
#include "general/errors.h"
#include "general/progress.h"
#include "general/skeleton.h"

namespace {

[[noreturn]] void refuseTimeline(const std::string& path, std::string_view reason) {
  echo("Failed to open '" + path + "' because " + std::string(reason));
  echo("Please specify a CSV that has been created with the Dornavel csv-timeline command.");
  echo("");
  endRun(1);
}

// Reads the header row; the run ends when it is not CSV or has no field named "Computer".
// Returns the position of the first such field.
size_t readHeader(CsvReader& reader, CsvRow& header, const std::string& path) {
  bool found = false;
  try {
    found = readCsvRow(reader, header);
  } catch (const UnhandledError& error) {
    if (error.kind != "CsvParsingError") throw;
    refuseTimeline(path, "it is not in CSV format.");
  }
  const auto names = header.texts.begin();
  const auto end = names + static_cast<std::ptrdiff_t>(found ? header.fieldCount : 0);
  const auto computer = std::find(names, end, "Computer");
  if (computer == end) refuseTimeline(path, "its header has no Computer column.");
  return static_cast<size_t>(computer - names);
}

}  // namespace

void splitCsvTimeline(const SplitCsvTimelineOptions& options) {
  const StartTime start = startTimer();
  outputLaunchBanner(options.quiet);
  requireFile(options.timeline);
  requireOutputDirectory(options.output);
  outputCommandIntro("Started the Split CSV Timeline command",
                     {"This command will split a large CSV timeline into many multiple ones based on computer name.",
                      "If you want to separate the field data by newlines, add the -m option."},
                     StepForm::Spaced);
  const int64_t totalLines = outputLineCount(options.timeline, StepForm::Spaced);

  // The header is read before anything is created, so that a timeline the split cannot use
  // leaves no trace.
  CsvReader reader;
  if (!openCsvReader(reader, options.timeline)) raiseError("cannot open: " + options.timeline, "IOError");
  reader.keepRaw = true;
  CsvRow row;
  const size_t column = readHeader(reader, row, options.timeline);

  echo("Splitting the Dornavel CSV timeline. Please wait.");
  ensureOutputDir(options.output, DirForm::Framed);
  SplitFiles files;
  openSplitFiles(files, options.output, "-DornavelResults.csv", std::string(row.raw) + "\r\n", options.timeline);
  reader.keepField = column;
  ProgressBar bar = lineProgressBar(totalLines);
  // Each row is copied as it stands, with CR LF as its line end; a quoted field may hold line
  // breaks, which stay as they are. The bar advances by one per line, so a row that spans lines
  // counts each of them.
  struct ComputerRow {
    std::string_view computer;
    std::string_view raw;
  };
  scanCsvRows<ComputerRow>(
      reader, &bar,
      [&](const CsvRow& row, LineOutput<ComputerRow>& out) {
        if (!row.wholeLines) raiseCsvRowFault(row, "a carriage return outside quotes ends a row inside a line");
        if (row.fieldCount <= column) {
          raiseCsvRowFault(row, "Computer field expected (field " + std::to_string(column + 1) + "), the row has " +
                                    std::to_string(row.fieldCount) + (row.fieldCount == 1 ? " field" : " fields"));
        }
        emitResult(out, ComputerRow{keepText(out, row.texts[column]), keepText(out, row.raw)});
      },
      [&](const ComputerRow& row) { writeSplitLine(files, row.computer, row.raw, options.makeMultiline); });
  advanceProgress(bar);  // once more after the last line
  finishProgress(bar);
  finishSplitFiles(files, start);
}
