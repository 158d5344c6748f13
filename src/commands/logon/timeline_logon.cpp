#include "commands/logon/timeline_logon.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

#include "commands/logon/logon_vocabulary.h"
#include "general/console.h"
#include "general/csv.h"
#include "general/json.h"
#include "general/output_file.h"
#include "general/parallel_scan.h"
#include "general/scan.h"
#include "general/skeleton.h"
#include "general/string_table.h"
#include "general/timestamp.h"

namespace {

// The output columns, in CSV order.
enum Column : uint8_t {
  Timestamp,
  Channel,
  EventId,
  Event,
  LogoffTime,
  ElapsedTime,
  FailureReason,
  TargetComputer,
  TargetUser,
  AdminLogon,
  SourceComputer,
  SourceUser,
  SourceIp,
  Type,
  Impersonation,
  ElevatedToken,
  Auth,
  Process,
  Lid,
  Lguid,
  TargetUserSid,
  TargetDomainName,
  TargetLinkedLid,
  columnCount
};

constexpr std::array<std::string_view, columnCount> columnNames{
    "Timestamp",      "Channel",       "EventID",       "Event",          "LogoffTime",
    "ElapsedTime",    "FailureReason", "TargetComputer", "TargetUser",    "AdminLogon",
    "SourceComputer", "SourceUser",    "SourceIP",      "Type",           "Impersonation",
    "ElevatedToken",  "Auth",          "Process",       "LID",            "LGUID",
    "TargetUserSID",  "TargetDomainName", "TargetLinkedLID"};

enum class LogonKind : uint8_t { Successful, Failed, Logoff, UserLogoff, Explicit, Admin };

// The last logoff or the last admin logon of one session: its raw Timestamp and, once a logon
// has paired with it, the instant it names.
struct SessionTime {
  std::string timestamp;
  Instant instant;
  bool recorded = false;
  bool parsed = false;
};

// The entries of logoffTimesBySession and adminLogonTimesBySession for one session key: both
// maps are kept in one table, since they share their keys.
struct Session {
  SessionTime logoff;
  SessionTime admin;
};
using SessionTable = StringTable<Session>;

// One output row. Its cells lie back to back in the row arena, each column a slot (possibly
// empty) ending at `ends[column]`; the cells that the pairing passes fill are kept beside them.
struct LogonRow {
  const char* cells = nullptr;
  std::array<uint32_t, columnCount> ends{};
  LogonKind kind = LogonKind::Successful;
  bool logonParsed = false;   // `logon` holds the instant of the Timestamp
  bool pairedLogoff = false;  // LogoffTime and ElapsedTime are set
  bool adminLogon = false;
  Instant logon;
  int64_t elapsedMs = 0;
  Session* session = nullptr;  // the row's session, when any record named it
};

std::string_view cellOf(const LogonRow& row, Column column) {
  const uint32_t begin = column == 0 ? 0 : row.ends[column - 1];
  return {row.cells + begin, row.ends[column] - begin};
}

// Collects one row's cells in `bytes`, which must be put in column order; skipped columns stay
// empty.
struct RowBuilder {
  std::string& bytes;
  LogonRow row;
  int nextColumn = 0;
};

void beginRow(RowBuilder& builder, LogonKind kind) {
  builder.bytes.clear();
  builder.row = LogonRow{};
  builder.row.kind = kind;
  builder.nextColumn = 0;
}

void putCell(RowBuilder& builder, Column column, std::string_view text) {
  const auto length = static_cast<uint32_t>(builder.bytes.size());
  while (builder.nextColumn < column) builder.row.ends[builder.nextColumn++] = length;
  builder.bytes += text;
  builder.row.ends[column] = static_cast<uint32_t>(builder.bytes.size());
  builder.nextColumn = column + 1;
}

void finishRow(RowBuilder& builder) {
  const auto length = static_cast<uint32_t>(builder.bytes.size());
  while (builder.nextColumn < columnCount) builder.row.ends[builder.nextColumn++] = length;
}

// LID + ":" + computer + ":" + user.
void buildSessionKey(std::string& key, std::string_view lid, std::string_view computer, std::string_view user) {
  key.assign(lid);
  key += ':';
  key += computer;
  key += ':';
  key += user;
}

// Reads the session key (into `key`) and the Timestamp of a logoff or admin-logon record.
std::string_view readSessionTime(JsonNode record, std::string_view userMember, std::string& key) {
  const JsonNode details = requireMember(record, "Details");
  const std::string_view lid = requireText(details, "LID");
  const std::string_view computer = requireText(record, "Computer");
  const std::string_view user = requireText(details, userMember);
  const std::string_view timestamp = requireText(record, "Timestamp");
  buildSessionKey(key, lid, computer, user);
  return timestamp;
}

// Makes the timestamp the session's latest time of its kind.
void recordSessionTime(SessionTable& sessions, std::string_view key, std::string_view timestamp,
                       SessionTime Session::*which) {
  SessionTime& entry = valueFor(sessions, key).*which;
  entry.timestamp.assign(timestamp);
  entry.recorded = true;
  entry.parsed = false;
}

void buildRow(RowBuilder& builder, JsonNode record, LogonKind kind) {
  beginRow(builder, kind);
  // Direct reads first, in this order, so that the first missing member is the one reported.
  putCell(builder, Timestamp, requireText(record, "Timestamp"));
  putCell(builder, Channel, requireText(record, "Channel"));
  const JsonNode details = requireMember(record, "Details");
  JsonNode extra;
  if (kind == LogonKind::Successful || kind == LogonKind::Failed || kind == LogonKind::Explicit) {
    extra = requireMember(record, "ExtraFieldInfo");
  }
  switch (kind) {
    case LogonKind::Successful:
      putCell(builder, EventId, "4624");
      putCell(builder, Event, "Successful Logon");
      putCell(builder, TargetComputer, extractStr(record, "Computer"));
      putCell(builder, TargetUser, extractStr(details, "TgtUser"));
      putCell(builder, SourceComputer, extractStr(details, "SrcComp"));
      putCell(builder, SourceIp, extractStr(details, "SrcIP"));
      putCell(builder, Type, extractStr(details, "Type"));
      putCell(builder, Impersonation, impersonationLevelIdToName(extractStr(extra, "ImpersonationLevel")));
      putCell(builder, ElevatedToken, elevatedTokenIdToName(extractStr(extra, "ElevatedToken")));
      putCell(builder, Auth, extractStr(extra, "AuthenticationPackageName"));
      putCell(builder, Process, extractStr(details, "LogonProcessName"));
      putCell(builder, Lid, extractStr(details, "LID"));
      putCell(builder, Lguid, extractStr(extra, "LogonGuid"));
      putCell(builder, TargetUserSid, extractStr(extra, "TargetUserSid"));
      putCell(builder, TargetDomainName, extractStr(extra, "TargetDomainName"));
      putCell(builder, TargetLinkedLid, extractStr(extra, "TargetLinkedLogonId"));
      break;
    case LogonKind::Failed:
      putCell(builder, EventId, "4625");
      putCell(builder, Event, "Failed Logon");
      putCell(builder, FailureReason, logonFailureReason(extractStr(extra, "SubStatus")));
      putCell(builder, TargetComputer, extractStr(record, "Computer"));
      putCell(builder, TargetUser, extractStr(details, "TgtUser"));
      putCell(builder, SourceComputer, extractStr(details, "SrcComp"));
      putCell(builder, SourceIp, extractStr(details, "SrcIP"));
      putCell(builder, Type, extractStr(details, "Type"));
      putCell(builder, Auth, extractStr(details, "AuthPkg"));
      putCell(builder, Process, extractStr(details, "Proc"));
      putCell(builder, TargetUserSid, extractStr(extra, "TargetUserSid"));
      putCell(builder, TargetDomainName, extractStr(extra, "TargetDomainName"));
      break;
    case LogonKind::Logoff:
    case LogonKind::UserLogoff:
      putCell(builder, EventId, kind == LogonKind::Logoff ? "4634" : "4647");
      putCell(builder, Event, kind == LogonKind::Logoff ? "Logoff" : "User Initiated Logoff");
      putCell(builder, TargetComputer, extractStr(record, "Computer"));
      putCell(builder, TargetUser, extractStr(details, "User"));
      putCell(builder, Lid, extractStr(details, "LID"));
      break;
    case LogonKind::Explicit:
      putCell(builder, EventId, "4648");
      putCell(builder, Event, "Explicit Logon");
      putCell(builder, TargetComputer, extractStr(details, "TgtSvr"));
      putCell(builder, TargetUser, extractStr(details, "TgtUser"));
      putCell(builder, SourceComputer, extractStr(record, "Computer"));
      putCell(builder, SourceUser, extractStr(details, "SrcUser"));
      putCell(builder, SourceIp, extractStr(details, "SrcIP"));
      putCell(builder, Process, extractStr(details, "Proc"));
      putCell(builder, Lid, extractStr(details, "LID"));
      putCell(builder, Lguid, extractStr(extra, "LogonGuid"));
      break;
    case LogonKind::Admin:
      putCell(builder, EventId, "4672");
      putCell(builder, Event, "Admin Logon");
      putCell(builder, TargetComputer, extractStr(record, "Computer"));
      putCell(builder, TargetUser, extractStr(details, "TgtUser"));
      putCell(builder, Lid, extractStr(details, "LID"));
      break;
  }
  finishRow(builder);
}

// What one logon record gives the apply step: the event it counts, the session time it records
// and the row it adds, its texts kept with the chunk.
struct LogonLine {
  LogonKind kind = LogonKind::Successful;
  bool recordsSession = false;
  std::string_view sessionKey;
  std::string_view sessionTimestamp;
  bool addsRow = false;
  LogonRow row;
};

void keepSessionTime(LineOutput<LogonLine>& out, LogonLine& line, JsonNode record, std::string_view userMember) {
  std::string& key = scratchText(out);
  const std::string_view timestamp = readSessionTime(record, userMember, key);
  line.recordsSession = true;
  line.sessionKey = keepText(out, key);
  line.sessionTimestamp = keepText(out, timestamp);
}

void keepRow(LineOutput<LogonLine>& out, LogonLine& line, JsonNode record, LogonKind kind) {
  RowBuilder builder{scratchText(out), {}, 0};
  buildRow(builder, record, kind);
  line.addsRow = true;
  line.row = builder.row;
  line.row.cells = keepText(out, builder.bytes).data();
}

// The read step: the events that the timeline holds, each record's members read in the order in
// which a missing one ends the run.
void readLogonLine(const TimelineLogonOptions& options, JsonNode record, LineOutput<LogonLine>& out) {
  const std::string_view title = requireText(record, "RuleTitle");
  LogonLine line;
  if (isEid4624(title)) {
    line.kind = LogonKind::Successful;
    keepRow(out, line, record, line.kind);
  } else if (isEid4625(title)) {
    line.kind = LogonKind::Failed;
    keepRow(out, line, record, line.kind);
  } else if (title == "Logoff" || title == "Logoff (User Initiated)") {
    line.kind = title.size() != 6 ? LogonKind::UserLogoff : LogonKind::Logoff;
    if (options.calculateElapsedTime) keepSessionTime(out, line, record, "User");
    if (options.outputLogoffEvents) keepRow(out, line, record, line.kind);
  } else if (title == "Explicit Logon" || title == "Explicit Logon (Suspicious Process)") {
    line.kind = LogonKind::Explicit;
    keepRow(out, line, record, line.kind);
  } else if (title == "Admin Logon") {
    line.kind = LogonKind::Admin;
    keepSessionTime(out, line, record, "TgtUser");
    if (options.outputAdminLogonEvents) keepRow(out, line, record, line.kind);
  } else {
    return;
  }
  emitResult(out, line);
}

// The events found, by kind: 4624, 4625, 4634, 4647, 4648 and 4672.
struct Counters {
  std::array<int64_t, 6> byKind{};
  int64_t& operator[](LogonKind kind) { return byKind[static_cast<size_t>(kind)]; }
};

// The apply step: counts the event, records its session time and keeps its row.
void applyLogonLine(const LogonLine& line, Counters& counters, SessionTable& sessions, TextArena& arena,
                    std::vector<LogonRow>& rows) {
  ++counters[line.kind];
  if (line.recordsSession) {
    recordSessionTime(sessions, line.sessionKey, line.sessionTimestamp,
                      line.kind == LogonKind::Admin ? &Session::admin : &Session::logoff);
  }
  if (line.addsRow) {
    LogonRow row = line.row;
    row.cells = storeInArena(arena, std::string_view(row.cells, row.ends[columnCount - 1])).data();
    rows.push_back(row);
  }
}

// The instant of the logon row's Timestamp, read on first use.
Instant logonTimeOf(LogonRow& row) {
  if (!row.logonParsed) {
    row.logon = requireTimestamp(cellOf(row, Timestamp));
    row.logonParsed = true;
  }
  return row.logon;
}

Instant sessionTimeOf(SessionTime& entry) {
  if (!entry.parsed) {
    entry.instant = requireTimestamp(entry.timestamp);
    entry.parsed = true;
  }
  return entry.instant;
}

void rowSessionKey(std::string& key, const LogonRow& row) {
  buildSessionKey(key, cellOf(row, Lid), cellOf(row, TargetComputer), cellOf(row, TargetUser));
}

// The rows after the scan are handled in blocks of about a chunk's bytes (rows of some 256 bytes),
// on the workers when there are several blocks.
struct RowBlocks {
  size_t rows = 1;  // per block
  size_t count = 0;
  size_t workers = 0;
};

RowBlocks rowBlocksOf(const std::vector<LogonRow>& rows) {
  const ScanSettings settings = defaultScanSettings();
  RowBlocks blocks;
  blocks.rows = std::max<size_t>(1, settings.chunkSize / 256);
  blocks.count = (rows.size() + blocks.rows - 1) / blocks.rows;
  if (blocks.count >= 4 && settings.threadCount > 1) blocks.workers = std::min(settings.threadCount, blocks.count);
  return blocks;
}

// Looks up every successful-logon row's session once; both pairing passes use the result. The
// table is only read meanwhile, so the blocks of rows are looked up on the workers.
void findRowSessions(std::vector<LogonRow>& rows, SessionTable& sessions) {
  const RowBlocks blocks = rowBlocksOf(rows);
  std::vector<std::string> keys(std::max<size_t>(blocks.workers, 1));
  runChunkPipeline({blocks.count, 2 * keys.size(), blocks.workers,
                    [&](size_t block, size_t, size_t worker) {
                      const size_t end = std::min(rows.size(), (block + 1) * blocks.rows);
                      for (size_t i = block * blocks.rows; i < end; ++i) {
                        LogonRow& row = rows[i];
                        if (row.kind != LogonKind::Successful) continue;
                        rowSessionKey(keys[worker], row);
                        row.session = findValue(sessions, keys[worker]);
                      }
                    },
                    [](size_t, size_t) {}});
}

void pairLogoffs(std::vector<LogonRow>& rows) {
  for (LogonRow& row : rows) {
    if (row.session == nullptr || !row.session->logoff.recorded) continue;
    row.pairedLogoff = true;
    const Instant logon = logonTimeOf(row);
    row.elapsedMs = millisecondsBetween(logon, sessionTimeOf(row.session->logoff));
  }
}

void pairAdminLogons(std::vector<LogonRow>& rows) {
  for (LogonRow& row : rows) {
    if (row.session == nullptr || !row.session->admin.recorded) continue;
    const Instant logon = logonTimeOf(row);
    const int64_t d = millisecondsBetween(sessionTimeOf(row.session->admin), logon);
    // Whole seconds, truncated toward zero: a logon up to 9.999 s after the admin logon, or
    // any time before it, came with it.
    if (d / 1000 <= 9) row.adminLogon = true;
  }
}

// The rows are put in the file's form in blocks on the workers and written in order.
void writeTimelineCsv(OutputFile& file, const std::vector<LogonRow>& rows) {
  commaTerminatedRow(file, std::vector<std::string>(columnNames.begin(), columnNames.end()), false);
  const RowBlocks blocks = rowBlocksOf(rows);
  const size_t workers = std::max<size_t>(blocks.workers, 1);
  std::vector<std::array<std::string, columnCount>> cells(workers);
  std::vector<std::string> rendered(2 * workers);
  runChunkPipeline({blocks.count, rendered.size(), blocks.workers,
                    [&](size_t block, size_t slot, size_t worker) {
                      std::array<std::string, columnCount>& row = cells[worker];
                      std::string& text = rendered[slot];
                      text.clear();
                      const size_t end = std::min(rows.size(), (block + 1) * blocks.rows);
                      for (size_t i = block * blocks.rows; i < end; ++i) {
                        const LogonRow& logon = rows[i];
                        for (int c = 0; c < columnCount; ++c) row[c].assign(cellOf(logon, static_cast<Column>(c)));
                        if (logon.pairedLogoff) {
                          row[LogoffTime] = logon.session->logoff.timestamp;
                          row[ElapsedTime] = formatDuration(std::chrono::milliseconds(logon.elapsedMs));
                        }
                        if (logon.adminLogon) row[AdminLogon] = "Yes";
                        appendCommaTerminatedRow(text, row, true);
                      }
                    },
                    [&](size_t, size_t slot) { writeText(file, rendered[slot]); }});
}

}  // namespace

void timelineLogon(const TimelineLogonOptions& options) {
  const StartTime start = startJsonTimelineCommand(options.quiet, options.timeline);
  refuseOutputOverInput(options.timeline, options.output);
  outputCommandIntro("Started the Timeline Logon command",
                     {"This command creates a CSV timeline of logon events.",
                      "Elapsed time for successful logons are calculated by default but can be disabled with -c=false.",
                      "Logoff events can be outputted on separate lines with -l, --outputLogoffEvents.",
                      "Admin logon events can be outputted on separate lines with -a, --outputAdminLogonEvents."},
                     StepForm::Spaced, 2);
  const int64_t lineCount = outputLineCount(options.timeline, StepForm::Spaced);
  echo("Creating a logon timeline. Please wait.");
  echo("");

  SessionTable sessions;  // logoffTimesBySession and adminLogonTimesBySession
  std::vector<LogonRow> rows;
  TextArena arena;  // the cells of every row
  Counters counters;
  scanTimeline<LogonLine>(
      options.timeline, lineCount,
      [&](const JsonNode record, LineOutput<LogonLine>& out) { readLogonLine(options, record, out); },
      [&](const LogonLine& line) { applyLogonLine(line, counters, sessions, arena, rows); });

  echo("");
  echo("Calculating logon elapsed time. Please wait.");
  echo("");

  findRowSessions(rows, sessions);
  if (options.calculateElapsedTime) pairLogoffs(rows);
  pairAdminLogons(rows);

  echo("Found logon events:");
  outputCount("EID 4624 (Successful Logon): ", counters[LogonKind::Successful]);
  outputCount("EID 4625 (Failed Logon): ", counters[LogonKind::Failed]);
  outputCount("EID 4634 (Logoff): ", counters[LogonKind::Logoff]);
  outputCount("EID 4647 (User Initiated Logoff): ", counters[LogonKind::UserLogoff]);
  outputCount("EID 4648 (Explicit Logon): ", counters[LogonKind::Explicit]);
  outputCount("EID 4672 (Admin Logon): ", counters[LogonKind::Admin]);
  echo("");

  OutputFile file;
  openOutputFile(file, options.output);
  writeTimelineCsv(file, rows);
  const int64_t size = closeOutputFile(file);

  outputSavedFile("Saved results to ", options.output, size);
  echo("");
  outputElapsedTime(start);
}
