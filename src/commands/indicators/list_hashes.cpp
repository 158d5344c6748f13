#include "commands/indicators/list_hashes.h"

#include <string>
#include <string_view>
#include <vector>

#include "commands/indicators/hash_lists.h"
#include "commands/indicators/indicator_list.h"
#include "general/console.h"
#include "general/json.h"
#include "general/levels.h"
#include "general/output_file.h"
#include "general/scan.h"
#include "general/skeleton.h"

void listHashes(const ListHashesOptions& options) {
  const StartTime start = startJsonTimelineCommand(options.quiet, options.timeline);
  for (size_t kind = 0; kind < HashKindCount; ++kind) {
    refuseOutputOverInput(options.timeline, hashListPath(options.output, kind));
  }
  checkMinLevelOption(options.level, "high");
  outputCommandIntro(
      "Started the List Hashes command",
      {"This command will extract out unique MD5, SHA1, SHA256 and Import hashes from Sysmon 1 process creation "
       "events.",
       "By default, a minimum level of high will be used to extract only hashes of processes with a high likelihood "
       "of being malicious.",
       "You can change the minimum level of alerts with -l, --level (ex: -l low).",
       "For example, -l=informational for a minimum level of informational, which will extract out all hashes."},
      StepForm::Spaced);
  const int64_t totalLines = outputLineCount(options.timeline, StepForm::Spaced);
  echo(alertLevelPhrase("Scanning for process hashes", options.level, ""));
  echo("");

  HashLists lists;
  scanTimeline<std::string_view>(
      options.timeline, totalLines,
      [&](const JsonNode record, LineOutput<std::string_view>& out) {
        const std::string_view channel = requireText(record, "Channel");
        const int64_t eventId = requireInt(record, "EventID");
        const std::string_view recordLevel = requireText(record, "Level");
        if (channel != "Sysmon" || eventId != 1 || !isMinLevel(recordLevel, options.level)) return;
        // A process creation without Details or without Hashes is passed over silently; a Details
        // that is not an object still fails the lookup of Hashes.
        if (!hasKey(record, "Details")) return;
        const JsonNode details = requireMember(record, "Details");
        if (details.is_object() && !hasKey(details, "Hashes")) return;
        emitResult(out, keepText(out, requireText(details, "Hashes")));
      },
      [&](std::string_view hashes) { addHashes(lists, hashes); });

  // The four lists replace their older files together: every one is complete before the first
  // takes its place, and they are placed in one step, so that a failure or a signal leaves the
  // older four as they were or the new four.
  OutputFile files[HashKindCount];
  std::vector<SavedFile> saved;
  for (size_t kind = 0; kind < HashKindCount; ++kind) {
    std::string path = hashListPath(options.output, kind);
    fillIndicatorList(files[kind], path, lists.sets[kind]);
    saved.push_back({std::move(path), completeOutputFile(files[kind])});
  }
  placeOutputFiles(files);
  echo("");
  outputSavedFiles(saved);
  echo("");
  echo("Hashes:");
  for (size_t kind = 0; kind < HashKindCount; ++kind) {
    outputCount(hashKinds[kind].label, static_cast<int64_t>(lists.counts[kind]));
  }
  echo("");
  outputElapsedTime(start);
}
