#include "commands/attack/ttp_summary.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "commands/attack/attack_lookup.h"
#include "commands/attack/mitre_tags.h"
#include "general/banner.h"
#include "general/console.h"
#include "general/csv.h"
#include "general/errors.h"
#include "general/json.h"
#include "general/output_file.h"
#include "general/scan.h"
#include "general/skeleton.h"
#include "general/string_table.h"
#include "general/table.h"

int compareArrays(const TechniqueRow& a, const TechniqueRow& b) {
  for (auto part : {&TechniqueRow::computer, &TechniqueRow::orderedTactic, &TechniqueRow::technique,
                    &TechniqueRow::subTechnique}) {
    const int order = (a.*part).compare(b.*part);  // char_traits<char> compares bytes as unsigned
    if (order != 0) return order < 0 ? -1 : 1;
  }
  return 0;
}

namespace {

constexpr std::string_view lookupFileName = "mitre-attack.json";

// One tag of a record that resolves: the record's computer and the tag's names.
struct RecordTag {
  std::string_view computer;
  int32_t names;  // index into AttackLookup::names
};

// The read step: a record gives nothing unless it is an object with Computer and a MitreTags array.
// A tag that the lookup data lacks is passed over; one whose entry is unusable ends the record's
// tags.
void readRecordTags(JsonNode record, AttackLookup& lookup, LineOutput<RecordTag>& out) {
  JsonNode computer;
  simdjson::dom::array elements;
  if (!findMember(record, "Computer", computer) || !findMitreTags(record, elements)) return;
  RecordTag tag{{}, 0};
  bool computerKept = false;
  for (const JsonNode element : elements) {
    const int32_t* names = findValue(lookup.tags, textOr(element));
    if (names == nullptr) continue;
    if (*names == tagStopsRecord) break;
    if (!computerKept) {
      tag.computer = keepText(out, textOr(computer));
      computerKept = true;
    }
    tag.names = *names;
    emitResult(out, tag);
  }
}

// Rows counted as they are found: memory grows with the distinct rows, not with the tags.
struct RowCounts {
  StringTable<uint32_t> computers;                // computer -> its index + 1
  std::unordered_map<uint64_t, int64_t> counts;  // computer index << 32 | names index -> count
};

void countRecordTag(RowCounts& rows, const RecordTag& tag) {
  uint32_t& id = valueFor(rows.computers, tag.computer);
  if (id == 0) id = static_cast<uint32_t>(rows.computers.entries.size());
  const uint64_t computerKey = static_cast<uint64_t>(id - 1) << 32;
  ++rows.counts[computerKey | static_cast<uint32_t>(tag.names)];
}

struct CountedRow {
  TechniqueRow row;
  int64_t count;
};

std::vector<CountedRow> sortedRows(const RowCounts& rows, const AttackLookup& lookup) {
  std::vector<CountedRow> sorted;
  sorted.reserve(rows.counts.size());
  for (const auto& [key, count] : rows.counts) {
    const TechniqueNames& names = lookup.names[key & 0xffffffffu];
    sorted.push_back({{rows.computers.entries[key >> 32].key, names.orderedTactic, names.technique,
                       names.subTechnique},
                      count});
  }
  std::sort(sorted.begin(), sorted.end(),
            [](const CountedRow& a, const CountedRow& b) { return compareArrays(a.row, b.row) < 0; });
  return sorted;
}

// The five cells of a row in the table and in the CSV file.
std::vector<std::string> cellsOf(const CountedRow& r) {
  return {std::string(r.row.computer), std::string(r.row.orderedTactic), std::string(r.row.technique),
          std::string(r.row.subTechnique), std::to_string(r.count)};
}

void printTable(const std::vector<CountedRow>& rows) {
  ConsoleTable table{{"Computer", "Tactic", "Technique", "Sub-Technique", "Count"}};
  for (const CountedRow& r : rows) {
    std::vector<std::string>& cells = table.emplace_back();
    for (const std::string& cell : cellsOf(r)) cells.push_back(consoleText(cell));
  }
  echoTable(table, terminalWidth(), boxSeparators);
}

int64_t writeCsv(const std::string& path, const std::vector<CountedRow>& rows) {
  OutputFile file;
  openOutputFile(file, path);
  writeText(file, "Computer,Tactic,Technique,Sub-Technique,Count\r\n");
  for (const CountedRow& r : rows) commaJoinedRow(file, cellsOf(r), true);
  return closeOutputFile(file);
}

}  // namespace

void ttpSummary(const TtpSummaryOptions& options) {
  const StartTime start = startTimer();
  const std::string lookupPath(lookupFileName);
  outputLaunchBanner(options.quiet);
  requireFile(options.timeline);
  requireFile(lookupPath);
  if (!isJsonConvertible(options.timeline)) endRun(1);
  // The lookup data is an input too.
  refuseOutputOverInput(options.timeline, options.output);
  refuseOutputOverInput(lookupPath, options.output);
  outputCommandIntro("Started the TTP Summary command.", {"This command outputs TTP summary."}, StepForm::Compact);
  const int64_t lineCount = outputLineCount(options.timeline, StepForm::Compact);

  AttackLookup lookup;
  {
    JsonLineParser parser;
    lookup = resolveAttackLookup(parseJsonFile(parser, lookupPath), lookupPath);
  }

  RowCounts rows;
  scanTimeline<RecordTag>(
      options.timeline, lineCount,
      [&](const JsonNode record, LineOutput<RecordTag>& out) { readRecordTags(record, lookup, out); },
      [&](const RecordTag& tag) { countRecordTag(rows, tag); }, BadLine::Skipped);
  const std::vector<CountedRow> sorted = sortedRows(rows, lookup);

  if (options.output.empty()) {
    echo("");
    printTable(sorted);
  } else {
    // The empty line comes once the file is complete: a file that fails ends the run right after
    // the progress bar.
    const int64_t size = writeCsv(options.output, sorted);
    echo("");
    outputSavedFile("Saved results to ", options.output, size);
  }
  echo("");
  if (sorted.empty()) {
    echo("No MITRE ATT&CK tags were found in the Dornavel results.");
    echo("Please run your Dornavel scan with a profile that includes the %MitreTags% field. (ex: -p verbose)");
  }
  echo("");
  outputElapsedTime(start);
}
