#include "commands/logon/stack_logons.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "commands/logon/logon_vocabulary.h"
#include "general/console.h"
#include "general/json.h"
#include "general/output_file.h"
#include "general/progress.h"
#include "general/scan.h"
#include "general/skeleton.h"
#include "general/string_table.h"
#include "general/timeline.h"

namespace {

struct StackRow {
  std::string_view key;
  int64_t count;
};

void appendPart(std::string& key, JsonNode record, std::initializer_list<std::string_view> path) {
  key += getJsonValue(record, path, "Unknown");
}

}  // namespace

void stackLogons(const StackLogonsOptions& options) {
  const StartTime start = startJsonTimelineCommand(options.quiet, options.timeline);
  refuseOutputOverInput(options.timeline, options.output);
  outputCommandIntro("Started the Stack Logons command",
                     {"This command will stack logons based on target user, target computer, source IP address and "
                      "source computer.",
                      "Local source IP addresses are not included by default but can be enabled with -l, "
                      "--localSrcIpAddresses."},
                     StepForm::Spaced, 1);
  const int64_t lineCount = outputLineCount(options.timeline, StepForm::Spaced);
  echo("Scanning the Dornavel timeline. Please wait.");
  echo("");

  // Keys are counted as they are found, so memory grows with the distinct keys only.
  StringTable<int64_t> logonStackCounts;
  std::string key;
  scanTimeline(options.timeline, lineCount, [&](const JsonNode record) {
    if (!isEid4624(requireText(record, "RuleTitle"))) return;
    key.clear();
    appendPart(key, record, {"Details", "TgtUser"});
    key += ',';
    appendPart(key, record, {"Computer"});
    key += ',';
    appendPart(key, record, {"Details", "Type"});
    key += ',';
    const size_t srcIpStart = key.size();
    appendPart(key, record, {"Details", "SrcIP"});
    const std::string_view srcIp(key.data() + srcIpStart, key.size() - srcIpStart);
    if (!options.localSrcIpAddresses && isLocalIp(srcIp)) return;
    key += ',';
    appendPart(key, record, {"Details", "SrcComp"});
    ++valueFor(logonStackCounts, key);
  });
  echo("");

  // Most frequent first; equal counts keep the order in which their keys were first seen.
  std::vector<StackRow> rows;
  rows.reserve(logonStackCounts.entries.size());
  for (const auto& entry : logonStackCounts.entries) rows.push_back({entry.key, entry.value});
  std::stable_sort(rows.begin(), rows.end(), [](const StackRow& a, const StackRow& b) { return a.count > b.count; });

  int64_t size = 0;
  if (!options.output.empty()) {
    OutputFile file;
    openOutputFile(file, options.output);
    writeText(file, "Count,TgtUser,TgtComp,LogonType,SrcIP,SrcComp\n");
    for (const StackRow& row : rows) {
      std::string text = std::to_string(row.count);
      text += ',';
      text += row.key;
      text += '\n';
      writeText(file, text);
    }
    size = closeOutputFile(file);
  } else {
    for (const StackRow& row : rows) {
      // The count, then the key, with every comma of the line shown as " | ".
      std::string text = std::to_string(row.count);
      text += " | ";
      for (char c : row.key) {
        if (c == ',') {
          text += " | ";
        } else {
          text += c;
        }
      }
      echo(text);
    }
  }

  echo("");
  echo("Unique logons: " + std::to_string(rows.size()));
  if (!options.output.empty()) outputSavedFile("Saved file: ", options.output, size);
  echo("");
  echo("");
  outputElapsedTime(start);
}
