#include "commands/process/sysmon_process_tree.h"

#include <string_view>

#include "commands/process/process_tree.h"
#include "general/console.h"
#include "general/errors.h"
#include "general/output_file.h"
#include "general/scan.h"
#include "general/skeleton.h"

void sysmonProcessTree(const SysmonProcessTreeOptions& options) {
  const StartTime start = startJsonTimelineCommand(options.quiet, options.timeline);
  refuseOutputOverInput(options.timeline, options.output);
  if (!isGuid(options.processGuid)) {
    echo("The format of the Process GUID specified with the -p option is invalid. Please specify a valid Process GUID.");
    endRun(1);
  }
  echo("");
  echo("Running the Process Tree module");
  echo("");

  // What a process creation gives depends on the processes tracked so far, so the read step only
  // reads its fields, and the collection takes them in file order.
  ProcessCollection state = startCollection(options.processGuid);
  forEachRecord<ProcessFields>(
      options.timeline,
      [](JsonNode record, LineOutput<ProcessFields>& out) {
        ProcessFields fields;
        ProcessIdDigits digits;
        if (!readProcessCreation(record, fields, digits)) return;
        for (std::string_view* text : {&fields.timeStamp, &fields.procName, &fields.processGuid, &fields.parentGuid,
                                       &fields.parentImage, &fields.processId, &fields.parentPid}) {
          *text = keepText(out, *text);
        }
        emitResult(out, fields);
      },
      [&](const ProcessFields& fields) { forwardCollect(state, fields); });
  if (state.foundCount == 0) {
    echo("The process was not found.");
    echo("");
    return;
  }
  backwardCollect(state);
  ProcessTree tree = assembleProcessTree(state);

  if (options.output.empty()) {
    const std::string targetMark = " / " + options.processGuid + " / ";
    printIndentedProcessTree(tree, [&](std::string_view line) {
      if (line.find(targetMark) != std::string_view::npos) {
        setConsoleColor(ConsoleColor::Green);
        writeOut(consoleText(line));
        resetConsoleColor();
        writeOut("\n");
      } else {
        echo(consoleText(line));
      }
    });
    echo("");
  } else {
    OutputFile file;
    openOutputFile(file, options.output);
    printIndentedProcessTree(tree, [&](std::string_view line) {
      writeText(file, line);
      writeText(file, "\n");
    });
    // Reported only once the file is complete and closed.
    closeOutputFile(file);
    outputSavedFilePlain(options.output);
    echo("");
  }
  outputElapsedTime(start);
}
