#include "commands/process/timeline_suspicious_processes.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <vector>

#include "general/console.h"
#include "general/csv.h"
#include "general/hashes.h"
#include "general/json.h"
#include "general/levels.h"
#include "general/output_file.h"
#include "general/scan.h"
#include "general/skeleton.h"

std::optional<int64_t> parseHexPid(std::string_view text) {
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
  } else if (text.starts_with("#")) {
    text.remove_prefix(1);
  }
  uint64_t value = 0;
  bool anyDigit = false;
  for (char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else if (c == '_') {
      continue;
    } else {
      return std::nullopt;
    }
    // A value beyond the signed 64-bit range is a failed read, like any other.
    if (value > (static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) - digit) / 16) return std::nullopt;
    value = value * 16 + digit;
    anyDigit = true;
  }
  if (!anyDigit) return std::nullopt;
  return static_cast<int64_t>(value);
}

HashCells splitHashes(std::string_view hashes) {
  HashCells cells{};
  // A name given twice keeps its last value.
  forEachHash(hashes, [&](size_t kind, std::string_view value) { cells[kind] = value; });
  return cells;
}

namespace {

// The 23 columns in file order; a Security 4688 record sets the first 11.
constexpr size_t columnCount = 23;
constexpr size_t securityColumnCount = 11;
const std::array<std::string_view, columnCount> columnNames{
    "Timestamp", "Computer", "Type", "Level", "Rule", "RuleAuthor", "Cmdline", "Process",
    "PID", "User", "LID", "LGUID", "ProcessGUID", "ParentCmdline", "ParentPID", "ParentPGUID",
    "Description", "Product", "Company", "MD5 Hash", "SHA1 Hash", "SHA256 Hash", "Import Hash"};
const std::array<std::string_view, columnCount> blockLabels{
    "Timestamp: ", "Computer: ", "Type: ", "Level: ", "Rule: ", "RuleAuthor: ", "Cmdline: ",
    "Process: ", "PID: ", "User: ", "LID: ", "LGUID: ", "ProcessGUID: ", "ParentCmdline: ",
    "ParentPID: ", "ParentGUID: ", "Description: ", "Product: ", "Company: ", "MD5 Hash: ",
    "SHA1 Hash: ", "SHA256 Hash: ", "Import Hash: "};

enum Column : size_t {
  Timestamp, Computer, Type, Level, Rule, RuleAuthor, Cmdline, Process, Pid, User, Lid, Lguid,
  ProcessGuid, ParentCmdline, ParentPid, ParentPguid, Description, Product, Company, Md5, Sha1,
  Sha256, ImportHash
};

// Decimal text of an integer, kept in the value itself (no allocation per record).
struct DecimalText {
  char digits[24] = {'0'};
  size_t length = 1;
  void set(int64_t value) {
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    length = static_cast<size_t>(result.ptr - digits);
  }
  std::string_view view() const { return {digits, length}; }
};

// Cell values of one selected record; views into the parsed line and the decimal buffers.
struct RecordCells {
  std::array<std::string_view, columnCount> cells{};
  size_t count = 0;
  DecimalText pid;
  DecimalText parentPid;
};

// Security 4688, read in the order in which a missing member ends the run.
void readSecurityCells(JsonNode record, std::string_view level, RecordCells& row) {
  auto& c = row.cells;
  c[Level] = level;
  // The command line is optional, even when the record has no Details at all.
  c[Cmdline] = {};
  if (hasKey(record, "Details")) {
    JsonNode details = requireMember(record, "Details");
    if (details.is_object()) c[Cmdline] = extractStr(details, "Cmdline");
  }
  c[Type] = "Security 4688";
  c[Timestamp] = requireText(record, "Timestamp");
  c[Rule] = requireText(record, "RuleTitle");
  c[Computer] = requireText(record, "Computer");
  JsonNode details = requireMember(record, "Details");
  c[Process] = requireText(details, "Proc");
  JsonNode pid = requireMember(details, "PID");
  row.pid.set(intOr(pid));
  c[User] = requireText(details, "User");
  c[Lid] = requireText(details, "LID");
  if (row.pid.view() == "0") {
    // Some sources write the PID as hexadecimal text.
    if (auto value = parseHexPid(textOr(pid))) row.pid.set(*value);
  }
  c[Pid] = row.pid.view();
  c[RuleAuthor] = extractStr(record, "RuleAuthor");
  row.count = securityColumnCount;
}

// Sysmon 1, read in the order in which a missing member ends the run.
void readSysmonCells(JsonNode record, std::string_view level, RecordCells& row) {
  auto& c = row.cells;
  c[Level] = level;
  JsonNode details = requireMember(record, "Details");
  c[Cmdline] = requireText(details, "Cmdline");
  c[Type] = "Sysmon 1";
  c[Timestamp] = requireText(record, "Timestamp");
  c[Rule] = requireText(record, "RuleTitle");
  c[Computer] = requireText(record, "Computer");
  c[Process] = requireText(details, "Proc");
  row.pid.set(requireInt(details, "PID"));
  c[Pid] = row.pid.view();
  c[User] = requireText(details, "User");
  c[Lid] = requireText(details, "LID");
  c[Lguid] = requireText(details, "LGUID");
  c[ProcessGuid] = requireText(details, "PGUID");
  c[ParentCmdline] = requireText(details, "ParentCmdline");
  row.parentPid.set(requireInt(details, "ParentPID"));
  c[ParentPid] = row.parentPid.view();
  c[ParentPguid] = requireText(details, "ParentPGUID");
  c[Description] = requireText(details, "Description");
  c[Product] = requireText(details, "Product");
  c[Company] = extractStr(details, "Company");
  c[RuleAuthor] = extractStr(record, "RuleAuthor");
  HashCells hashes = splitHashes(extractStr(details, "Hashes"));
  c[Md5] = hashes[0];
  c[Sha1] = hashes[1];
  c[Sha256] = hashes[2];
  c[ImportHash] = hashes[3];
  row.count = columnCount;
}

void appendBlock(std::string& block, const RecordCells& row) {
  for (size_t i = 0; i < row.count; ++i) {
    block += blockLabels[i];
    appendConsoleText(block, row.cells[i]);
    block += '\n';
  }
  block += '\n';
}

// A row in the CSV file's form: every cell escaped and followed by a comma, then CR LF; a Security
// 4688 row leaves the Sysmon-only columns empty.
void appendCsvRow(std::string& row, const RecordCells& record) {
  std::array<std::string_view, columnCount> cells{};
  std::copy_n(record.cells.begin(), record.count, cells.begin());
  appendCommaTerminatedRow(row, cells, true);
}

// The selected rows of CSV mode, held until the scan ends, in the file's form in fixed-size
// blocks, so held bytes are never copied again and writing the file is one pass over the blocks.
struct HeldRows {
  static constexpr size_t blockSize = 4 << 20;
  std::vector<std::string> blocks;
};

void holdRow(HeldRows& rows, std::string_view row) {
  if (rows.blocks.empty() || rows.blocks.back().capacity() - rows.blocks.back().size() < row.size()) {
    rows.blocks.emplace_back().reserve(std::max(HeldRows::blockSize, row.size()));
  }
  rows.blocks.back() += row;
}

// What a selected record gives the apply step: its kind, and its row in the CSV file's form or its
// block in the console's, kept with the chunk.
struct ProcessLine {
  bool sysmon = false;
  std::string_view rendered;
};

int64_t writeCsv(const HeldRows& rows, const std::string& path) {
  OutputFile file;
  openOutputFile(file, path);
  // The header ends with a comma like every row, so that all lines have the same field count.
  commaTerminatedRow(file, std::vector<std::string>(columnNames.begin(), columnNames.end()), false);
  for (const std::string& block : rows.blocks) writeText(file, block);
  return closeOutputFile(file);
}

}  // namespace

void timelineSuspiciousProcesses(const TimelineSuspiciousProcessesOptions& options) {
  const StartTime start = startJsonTimelineCommand(options.quiet, options.timeline);
  refuseOutputOverInput(options.timeline, options.output);
  checkMinLevelOption(options.level, "high");
  outputCommandIntro("Started the Timeline Suspicious Processes command",
                     {"This command will create a CSV timeline of suspicious processes.",
                      "The default minimum level of alerts is high.",
                      "You can change the minimum level with -l, --level=."},
                     StepForm::Spaced);
  int64_t totalLines = outputLineCount(options.timeline, StepForm::Spaced);
  echo(alertLevelPhrase("Scanning for processes", options.level, ""));
  echo("");

  const bool toCsv = !options.output.empty();
  int64_t securityCount = 0;
  int64_t sysmonCount = 0;
  HeldRows rows;
  scanTimeline<ProcessLine>(
      options.timeline, totalLines,
      [&](const JsonNode record, LineOutput<ProcessLine>& out) {
        std::string_view channel = requireText(record, "Channel");
        int64_t eventId = requireInt(record, "EventID");
        std::string_view recordLevel = requireText(record, "Level");
        RecordCells row;
        ProcessLine line;
        if (channel == "Sec" && eventId == 4688 && isMinLevel(recordLevel, options.level)) {
          readSecurityCells(record, recordLevel, row);
        } else if (channel == "Sysmon" && eventId == 1 && isMinLevel(recordLevel, options.level)) {
          line.sysmon = true;
          readSysmonCells(record, recordLevel, row);
        } else {
          return;
        }
        std::string& rendered = scratchText(out);
        rendered.clear();
        if (toCsv) {
          appendCsvRow(rendered, row);
        } else {
          appendBlock(rendered, row);
        }
        line.rendered = keepText(out, rendered);
        emitResult(out, line);
      },
      [&](const ProcessLine& line) {
        ++(line.sysmon ? sysmonCount : securityCount);
        if (toCsv) {
          holdRow(rows, line.rendered);
        } else {
          writeOut(line.rendered);
        }
      });

  if (securityCount == 0 && sysmonCount == 0) {
    echo("");
    echo("No suspicous processes were found. There are either no malicious processes or you need to change the level.");
    echo("");
    return;
  }
  if (toCsv) {
    int64_t size = writeCsv(rows, options.output);
    outputSavedFile("Saved results to ", options.output, size);
    echo("");
  }
  outputCount("Suspicious processes in Security 4688 process creation events: ", securityCount);
  outputCount("Suspicious processes in Sysmon 1 process creation events: ", sysmonCount);
  echo("");
  outputElapsedTime(start);
}
