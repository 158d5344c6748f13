#include "commands/timelines/split_json_timeline.h"

#include "commands/timelines/split_files.h"
#include "general/console.h"
#include "general/json.h"
#include "general/scan.h"
#include "general/skeleton.h"

void splitJsonTimeline(const SplitJsonTimelineOptions& options) {
  const StartTime start = startJsonTimelineCommand(options.quiet, options.timeline);
  requireOutputDirectory(options.output);
  outputCommandIntro("Started the Split JSONL Timeline command",
                     {"This command will split a large JSONL timeline into many multiple ones based on computer name."},
                     StepForm::Spaced);
  const int64_t totalLines = outputLineCount(options.timeline, StepForm::Spaced);
  echo("Splitting the Dornavel JSONL timeline. Please wait.");
  ensureOutputDir(options.output, DirForm::Framed);

  SplitFiles files;
  openSplitFiles(files, options.output, "-DornavelResults.jsonl", "", options.timeline);
  // A line goes to its file as it stands, viewed in the chunk read until it has been written.
  struct ComputerLine {
    std::string_view computer;
    std::string_view line;
  };
  scanTimeline<ComputerLine>(
      options.timeline, totalLines,
      [](JsonNode record, LineOutput<ComputerLine>& out) {
        // Any value but a text gives the empty name; an absent member ends the run.
        emitResult(out, ComputerLine{keepText(out, textOr(requireMember(record, "Computer"))), out.line});
      },
      [&](const ComputerLine& line) { writeSplitLine(files, line.computer, line.line, false); });
  finishSplitFiles(files, start);
}
