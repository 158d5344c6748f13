#include "commands/logon/stack_logons.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "commands/logon/logon_vocabulary.h"
#include "general/console.h"
#include "general/csv.h"
#include "general/json.h"
#include "general/output_file.h"
#include "general/scan.h"
#include "general/skeleton.h"
#include "general/string_table.h"

namespace {

struct StackRow {
  std::string_view key;
  int64_t count;
};

// A stack key holds its five parts (TgtUser, TgtComp, LogonType, SrcIP, SrcComp) kept apart by
// a byte that valid UTF-8 never holds: every part is a JSON text (validated UTF-8), a decimal
// integer or "Unknown", so two different tuples never give the same key.
constexpr char partSeparator = '\xff';

void appendPart(std::string& key, JsonNode record, std::initializer_list<std::string_view> path) {
  key += getJsonValue(record, path, "Unknown");
}

// The count, then each part of the key, every one followed by `separator` but the last; a part
// goes through `appendField`.
template <typename AppendField>
std::string stackLine(const StackRow& row, std::string_view separator, AppendField&& appendField) {
  std::string line = std::to_string(row.count);
  size_t begin = 0;
  for (;;) {
    line += separator;
    const size_t end = row.key.find(partSeparator, begin);
    appendField(line, row.key.substr(begin, end - begin));  // the rest when there is no separator
    if (end == std::string_view::npos) return line;
    begin = end + 1;
  }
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
  scanTimeline<std::string_view>(
      options.timeline, lineCount,
      [&](const JsonNode record, LineOutput<std::string_view>& out) {
        if (!isEid4624(requireText(record, "RuleTitle"))) return;
        std::string& key = scratchText(out);
        key.clear();
        appendPart(key, record, {"Details", "TgtUser"});
        key += partSeparator;
        appendPart(key, record, {"Computer"});
        key += partSeparator;
        appendPart(key, record, {"Details", "Type"});
        key += partSeparator;
        const size_t srcIpStart = key.size();
        appendPart(key, record, {"Details", "SrcIP"});
        const std::string_view srcIp(key.data() + srcIpStart, key.size() - srcIpStart);
        if (!options.localSrcIpAddresses && isLocalIp(srcIp)) return;
        key += partSeparator;
        appendPart(key, record, {"Details", "SrcComp"});
        emitResult(out, keepText(out, key));
      },
      [&](std::string_view key) { ++valueFor(logonStackCounts, key); });
  echo("");

  // Most frequent first; equal counts keep the order in which their keys were first seen.
  std::vector<StackRow> rows;
  rows.reserve(logonStackCounts.entries.size());
  for (const auto& entry : logonStackCounts.entries) rows.push_back({entry.key, entry.value});
  std::stable_sort(rows.begin(), rows.end(), [](const StackRow& a, const StackRow& b) { return a.count > b.count; });

  int64_t size = 0;
  if (!options.output.empty()) {
    // A part is quoted only when it holds a comma, a double quote, CR or LF, so ordinary rows
    // keep their bytes.
    OutputFile file;
    openOutputFile(file, options.output);
    writeText(file, "Count,TgtUser,TgtComp,LogonType,SrcIP,SrcComp\n");
    for (const StackRow& row : rows) {
      std::string line = stackLine(row, ",", [](std::string& out, std::string_view part) {
        appendCsvField(out, part, true);
      });
      line += '\n';
      writeText(file, line);
    }
    size = closeOutputFile(file);
  } else {
    for (const StackRow& row : rows) {
      echo(stackLine(row, " | ", [](std::string& out, std::string_view part) { appendConsoleText(out, part); }));
    }
  }

  echo("");
  outputCount("Unique logons: ", static_cast<int64_t>(rows.size()));
  if (!options.output.empty()) outputSavedFile("Saved file: ", options.output, size);
  echo("");
  echo("");
  outputElapsedTime(start);
}
