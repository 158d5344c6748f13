// End-to-end cases of timeline-logon and stack-logons.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace {

// There are 23 column names and a comma after the last one, so a CSV reader sees 24 fields, the
// last empty. Rows end the same way. The header alone takes 246 bytes, a size the tests rely on.
const std::string csvHeader =
    "Timestamp,Channel,EventID,Event,LogoffTime,ElapsedTime,FailureReason,TargetComputer,TargetUser,AdminLogon,"
    "SourceComputer,SourceUser,SourceIP,Type,Impersonation,ElevatedToken,Auth,Process,LID,LGUID,TargetUserSID,"
    "TargetDomainName,TargetLinkedLID,\r\n";

const std::string timelineIntro =
    "Started the Timeline Logon command\n\n"
    "This command creates a CSV timeline of logon events.\n"
    "Elapsed time for successful logons are calculated by default but can be disabled with -c=false.\n"
    "Logoff events can be outputted on separate lines with -l, --outputLogoffEvents.\n"
    "Admin logon events can be outputted on separate lines with -a, --outputAdminLogonEvents.\n\n\n";

std::string linesOf(const std::vector<std::string>& lines) {
  std::string text;
  // The last line gets its newline too, so the text is a complete JSONL file. The records passed
  // in must not bring their own newline.
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// The counts are positional and follow the printed order of event IDs: 4624, 4625, 4634, 4647,
// 4648, 4672. For example, summary(1, 0, 1, 0, 0, 1) means one logon, one logoff and one admin
// logon.
std::string summary(int s, int f, int lo, int ulo, int ex, int ad) {
  return "Found logon events:\nEID 4624 (Successful Logon): " + std::to_string(s) +
         "\nEID 4625 (Failed Logon): " + std::to_string(f) + "\nEID 4634 (Logoff): " + std::to_string(lo) +
         "\nEID 4647 (User Initiated Logoff): " + std::to_string(ulo) +
         "\nEID 4648 (Explicit Logon): " + std::to_string(ex) + "\nEID 4672 (Admin Logon): " + std::to_string(ad) +
         "\n\n";
}

// Takes the summary and the saved-file line as finished text and puts them between the progress
// messages and the footer. The result is to be compared with masked output only.
std::string timelineOut(int totalLines, const std::string& found, const std::string& saved) {
  return timelineIntro + "Counting total lines. Please wait.\n\nTotal lines: " + std::to_string(totalLines) +
         "\n\nCreating a logon timeline. Please wait.\n\n\nCalculating logon elapsed time. Please wait.\n\n" + found +
         saved + "\n" + "Elapsed time: H hours, M minutes, S seconds\n\n";
}

// Records in the scanner's layout, with only the members the logon commands read.
std::string logonRecord(const std::string& ts, const std::string& computer, const std::string& user,
                        const std::string& lid) {
  // The arguments are inserted without JSON escaping, so they must not hold quotes or backslashes.
  // ExtraFieldInfo is present though empty, because a logon record without it ends the run with a
  // KeyError.
  return R"({"Timestamp":")" + ts + R"(","RuleTitle":"Logon (Interactive) *Creds in memory*","Channel":"Sec",)" +
         R"("Computer":")" + computer + R"(","EventID":4624,"Details":{"TgtUser":")" + user + R"(","LID":")" + lid +
         R"("},"ExtraFieldInfo":{}})";
}

std::string sessionRecord(const std::string& title, const std::string& ts, const std::string& computer,
                          const std::string& userMember, const std::string& user, const std::string& lid) {
  // The name of the user member is a parameter because the two kinds differ: a logoff carries
  // "User", an admin logon "TgtUser". The record has no ExtraFieldInfo, which these kinds can do
  // without.
  return R"({"Timestamp":")" + ts + R"(","RuleTitle":")" + title + R"(","Channel":"Sec","Computer":")" + computer +
         R"(","Details":{")" + userMember + R"(":")" + user + R"(","LID":")" + lid + R"("}})";
}

std::string logoffRecord(const std::string& ts, const std::string& computer, const std::string& user,
                         const std::string& lid) {
  return sessionRecord("Logoff", ts, computer, "User", user, lid);
}

std::string adminRecord(const std::string& ts, const std::string& computer, const std::string& user,
                        const std::string& lid) {
  return sessionRecord("Admin Logon", ts, computer, "TgtUser", user, lid);
}

// Splits at every comma and knows nothing of quoting, so it suits only rows without quoted cells.
// Text after the last comma is dropped; since each row ends with a comma, nothing is lost: "a,b,"
// gives "a" and "b".
std::vector<std::string> cellsOf(const std::string& line) {
  std::vector<std::string> cells;
  size_t start = 0;
  // Each round takes the text up to the next comma and continues one past it, so two adjacent
  // commas give an empty cell and the column positions stay right.
  for (size_t end; (end = line.find(',', start)) != std::string::npos; start = end + 1) {
    cells.push_back(line.substr(start, end - start));
  }
  return cells;
}

// Zero-based positions in csvHeader, for indexing the result of cellsOf. They have to follow any
// change in the order of the columns.
constexpr int logoffTimeColumn = 4;
constexpr int elapsedTimeColumn = 5;
constexpr int targetUserColumn = 8;
constexpr int adminLogonColumn = 9;

}  // namespace

TEST(TimelineLogon, PairsLogoffAndAdminLogonAndWritesTheTimeline) {
  TempDir dir;
  RunResult r = runBrenok({"timeline-logon", "-q", "-t", fixture("logon/session.jsonl"), "-o", "o.csv"}, dir.path);
  // The elapsed time is the difference of the two stamps: from 10:00:00.000 to 11:05:03.120 is 1 h
  // 5 min 3 s 120 ms. LogoffTime shows the logoff record's own text, and the admin logon appears
  // only as the Yes.
  const std::string row =
      "2021-12-12 10:00:00.000 +09:00,Sec,4624,Successful Logon,2021-12-12 11:05:03.120 +09:00,0d 1h 5m 3s 120ms,,"
      "PC01,alice,Yes,WS02,,10.1.2.3,,Impersonation,Yes,NTLM,NtLmSsp,0x1,{0},S-1,DOM,0x0,\r\n";
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readFile(dir.file("o.csv")), csvHeader + row);
  // Three records give a line total of 4. The 437 bytes are the header's 246 plus 191 for the
  // single row, CR LF included.
  EXPECT_EQ(maskElapsed(r.out), timelineOut(4, summary(1, 0, 1, 0, 0, 1), "Saved results to o.csv (437 Bytes)\n"));
}

TEST(TimelineLogon, OptionsAddLogoffAndAdminRowsOrTurnElapsedTimeOff) {
  const std::string logon = "2021-12-12 10:00:00.000 +09:00,Sec,4624,Successful Logon,";
  // Starts with a comma, which stands for the empty FailureReason cell. The expected rows are put
  // together from the start, the two time cells and this rest.
  const std::string logonRest = ",PC01,alice,Yes,WS02,,10.1.2.3,,Impersonation,Yes,NTLM,NtLmSsp,0x1,{0},S-1,DOM,0x0,\r\n";
  const std::string paired = "2021-12-12 11:05:03.120 +09:00,0d 1h 5m 3s 120ms,";
  // The admin logon lies five seconds before the logon, yet its row is expected after the logon's,
  // so the extra rows do not put the file in order of time.
  const std::string admin = "2021-12-12 09:59:55.000 +09:00,Sec,4672,Admin Logon,,,,PC01,alice,,,,,,,,,,0x1,,,,,\r\n";
  const std::string logoff = "2021-12-12 11:05:03.120 +09:00,Sec,4634,Logoff,,,,PC01,alice,,,,,,,,,,0x1,,,,,\r\n";
  const struct {
    // Without elapsed time, by -c or -c=false, LogoffTime and ElapsedTime are both empty but
    // AdminLogon still says Yes. So that option switches off the pairing with logoffs, not the one
    // with admin logons.
    std::vector<std::string> options;
    std::string csv;
  } cases[] = {
      {{"-l"}, csvHeader + logon + paired + logonRest + logoff},
      {{"-a"}, csvHeader + logon + paired + logonRest + admin},
      {{"-al"}, csvHeader + logon + paired + logonRest + admin + logoff},
      {{"-c"}, csvHeader + logon + ",," + logonRest},
      {{"-c=false", "-l"}, csvHeader + logon + ",," + logonRest + logoff},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::vector<std::string> args{"timeline-logon", "-q", "-t", fixture("logon/session.jsonl"), "-o", "o.csv"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = runBrenok(args, dir.path);
    EXPECT_EQ(r.code, 0) << c.options[0] << r.err;
    EXPECT_EQ(readFile(dir.file("o.csv")), c.csv) << c.options[0];
  }
}

TEST(TimelineLogon, RowsOfEveryKindInTimelineOrderWithEscapedCells) {
  TempDir dir;
  // With -l, because the timeline holds a user-initiated logoff that has a row of its own only
  // when logoff rows are asked for.
  RunResult r = runBrenok({"timeline-logon", "-q", "-t", fixture("logon/kinds.jsonl"), "-o", "o.csv", "-l"}, dir.path);
  EXPECT_EQ(r.code, 0) << r.err;
  // A cell holding a comma, a double quote, CR or LF is quoted and its inner quotes are doubled:
  // the user svc, "backup" becomes "svc, ""backup""". Members that a record lacks leave empty
  // cells.
  EXPECT_EQ(readFile(dir.file("o.csv")),
            csvHeader +
                "2022-01-05 08:00:00.000 +00:00,Sec,4625,Failed Logon,,,Wrong Password,DC01,bob,,WS07,,10.0.0.7,"
                "3 - NETWORK,,,NTLM,NtLmSsp,,,S-1-0-0,CORP,,\r\n"
                "2022-01-05 08:00:01.000 +00:00,Sec,4625,Failed Logon,,,,DC01,nobody,,,,,,,,,,,,,,,\r\n"
                "2022-01-05 08:00:02.000 +00:00,Sec,4648,Explicit Logon,,,,DC01,admin,,WS07,bob,-,,,,,"
                "C:\\Tools\\run.exe,0x7,{7},,,,\r\n"
                "2022-01-05 08:00:03.000 +00:00,Sysmon,4624,Successful Logon,,,,WS07,\"svc, \"\"backup\"\"\",,,,\"a\rb\","
                "5 - SERVICE,Unknown - %%1850,Unknown - %%1833,,\"Advapi\nline\",0x8,,,,,\r\n"
                "2022-01-05 08:00:04.000 +00:00,Sec,4647,User Initiated Logoff,,,,WS07,bob,,,,,,,,,,0x9,,,,,\r\n");
  // Checks the structure on top of the text: the quoted line breaks inside cells must not start a
  // new record, so each record has 23 columns plus the empty field after the last comma.
  EXPECT_THAT(csvFieldCounts(dir.file("o.csv")), testing::Each(24u));
  EXPECT_NE(r.out.find(summary(1, 2, 0, 1, 1, 0)), std::string::npos) << r.out;
}

TEST(TimelineLogon, SessionKeysAndTimesDecideThePairing) {
  // Each user names one session; the comment gives the expected LogoffTime, ElapsedTime, AdminLogon.
  const std::string t = "2023-05-01 12:00:00.000 +00:00";
  // A logoff or admin logon belongs to a logon when computer, user and LID all agree as text.
  // Nearly every user has a LID of its own, so a wrong match cannot come from a neighbouring case.
  const std::vector<std::string> records{
      logoffRecord("2023-05-01 12:30:00.000 +00:00", "PC", "twice", "0x1"),
      logonRecord(t, "PC", "twice", "0x1"),  // the later logoff, though the earlier one lies before it
      logoffRecord("2023-05-01 13:00:00.000 +00:00", "PC", "twice", "0x1"),
      logoffRecord("2023-05-01 11:55:00.000 +00:00", "PC", "early", "0x2"),
      logonRecord(t, "PC", "early", "0x2"),  // a logoff five minutes before: negative
      logonRecord(t, "PC", "lidcase", "0x3e7"),
      logoffRecord("2023-05-01 13:00:00.000 +00:00", "PC", "lidcase", "0x3E7"),  // LIDs compare as text
      logonRecord(t, "PC", "othercomp", "0x4"),
      logoffRecord("2023-05-01 13:00:00.000 +00:00", "PC2", "othercomp", "0x4"),
      logonRecord(t, "PC", "zones", "0x5"),
      logoffRecord("2023-05-01 12:00:01.500 -07:00", "PC", "zones", "0x5"),  // offsets count
      adminRecord("2023-05-01 11:59:50.001 +00:00", "PC", "admin9999", "0x6"),
      logonRecord(t, "PC", "admin9999", "0x6"),
      adminRecord("2023-05-01 11:59:50.000 +00:00", "PC", "admin10000", "0x7"),
      logonRecord(t, "PC", "admin10000", "0x7"),
      logonRecord(t, "PC", "adminlater", "0x8"),
      adminRecord("2023-05-01 13:00:00.000 +00:00", "PC", "adminlater", "0x8"),
      logonRecord(t, "PC", "adminsame", "0x9"),
      adminRecord(t, "PC", "adminsame", "0x9"),
      adminRecord("2023-05-01 20:59:40.000 +09:00", "PC", "adminzone", "0xa"),  // 20 s before the logon
      logonRecord(t, "PC", "adminzone", "0xa"),
      logonRecord(t, "PC", "iso", "0xb"),
      logoffRecord("2023-05-01T12:00:00.0019Z", "PC", "iso", "0xb"),  // 1.9 ms, truncated
      logonRecord(t, "PC", "epoch1601", "0xc"),
      logoffRecord("1601-01-01 00:00:00.000 +00:00", "PC", "epoch1601", "0xc"),  // a damaged record
  };
  const struct {
    // AdminLogon has a limit on one side only: 9.999 s before the logon counts and exactly 10 s
    // does not, while an hour after it still does. Among several logoffs the last one is taken,
    // even when an earlier one also fits.
    std::string user, logoffTime, elapsed, admin;
  } expected[] = {
      {"twice", "2023-05-01 13:00:00.000 +00:00", "0d 1h 0m 0s 0ms", ""},
      {"early", "2023-05-01 11:55:00.000 +00:00", "0d 0h -5m 0s 0ms", ""},
      {"lidcase", "", "", ""},
      {"othercomp", "", "", ""},
      {"zones", "2023-05-01 12:00:01.500 -07:00", "0d 7h 0m 1s 500ms", ""},
      {"admin9999", "", "", "Yes"},
      {"admin10000", "", "", ""},
      {"adminlater", "", "", "Yes"},
      {"adminsame", "", "", "Yes"},
      {"adminzone", "", "", ""},
      {"iso", "2023-05-01T12:00:00.0019Z", "0d 0h 0m 0s 1ms", ""},
      {"epoch1601", "1601-01-01 00:00:00.000 +00:00", "-154252d -12h 0m 0s 0ms", ""},
  };
  TempDir dir;
  writeFile(dir.file("t.jsonl"), linesOf(records));
  RunResult r = runBrenok({"timeline-logon", "-q", "-t", "t.jsonl", "-o", "o.csv"}, dir.path);
  ASSERT_EQ(r.code, 0) << r.err;
  const auto lines = splitLines(readFile(dir.file("o.csv")), "\r\n");
  // Twelve logons and the header make 13 lines; logoffs and admin logons get no rows without -l
  // and -a. This has to be an ASSERT, because the loop indexes the lines by the size of the
  // expected table.
  ASSERT_EQ(lines.size(), std::size(expected) + 1);
  for (size_t i = 0; i < std::size(expected); ++i) {
    // The header takes index 0, so row i is at i + 1. The expected entries therefore have to
    // follow the order in which the logons appear among the records.
    const auto cells = cellsOf(lines[i + 1]);
    ASSERT_EQ(cells.size(), 23u);
    EXPECT_EQ(cells[0], t);  // the Timestamp cell keeps its zone suffix
    EXPECT_EQ(cells[targetUserColumn], expected[i].user);
    EXPECT_EQ(cells[logoffTimeColumn], expected[i].logoffTime) << expected[i].user;
    // A negative time carries the sign on each part that is not zero. Five minutes early gives
    // "-5m"; from 2023-05-01 12:00 back to 1601-01-01 00:00 are 154252 days and 12 hours, so both
    // of those parts are negative.
    EXPECT_EQ(cells[elapsedTimeColumn], expected[i].elapsed) << expected[i].user;
    EXPECT_EQ(cells[adminLogonColumn], expected[i].admin) << expected[i].user;
  }
}

TEST(TimelineLogon, NoLogonRecordsGiveTheHeaderOnly) {
  TempDir dir;
  // One title belongs to another kind of record and the other is a number. Both are passed over,
  // so a RuleTitle that is not text is no error, unlike a missing one.
  writeFile(dir.file("t.jsonl"), "{\"RuleTitle\":\"Proc Exec\"}\n{\"RuleTitle\":42}\n");
  RunResult r = runBrenok({"timeline-logon", "-q", "-t", "t.jsonl", "-o", "o.csv"}, dir.path);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(readFile(dir.file("o.csv")), csvHeader);
  // The summary is printed with zeros and the file is still written. Two records give a line total
  // of 3, and the size is that of the header.
  EXPECT_EQ(maskElapsed(r.out), timelineOut(3, summary(0, 0, 0, 0, 0, 0), "Saved results to o.csv (246 Bytes)\n"));
}

TEST(TimelineLogon, MissingMembersAndBadLinesEndTheRunWithoutCsv) {
  // Comes first in most of the cases, so a usable logon is already known when the bad record is
  // met and the missing CSV means something.
  const std::string ok = logonRecord("2023-05-01 12:00:00.000 +00:00", "PC", "u", "0x1");
  const struct {
    std::string lines;
    // The options decide which members are needed. A logoff without Details passes with -c=false,
    // because nothing reads it, but fails once -l asks for its row; an admin logon needs its
    // members even with -c=false.
    std::vector<std::string> options;
    std::string error;  // empty: the run succeeds
  } cases[] = {
      {R"j({"Timestamp":"x","RuleTitle":"Logon (Network)","Channel":"Sec","Details":{}})j" "\n", {},
       "key not found: ExtraFieldInfo [KeyError]"},
      {R"j({"RuleTitle":"Logon (Network)","Channel":"Sec","Details":{},"ExtraFieldInfo":{}})j" "\n", {},
       "key not found: Timestamp [KeyError]"},
      {ok + "\n" + R"({"Timestamp":"x","RuleTitle":"Logoff","Channel":"Sec","Computer":"PC"})" "\n", {},
       "key not found: Details [KeyError]"},
      {ok + "\n" + R"({"Timestamp":"x","RuleTitle":"Logoff","Channel":"Sec","Computer":"PC"})" "\n",
       {"-c=false", "-l"}, "key not found: Details [KeyError]"},
      {ok + "\n" + R"({"Timestamp":"x","RuleTitle":"Logoff","Channel":"Sec","Computer":"PC"})" "\n", {"-c=false"},
       ""},
      {ok + "\n" + R"({"Timestamp":"x","RuleTitle":"Admin Logon","Channel":"Sec","Computer":"PC","Details":{"LID":"0x1"}})" "\n",
       {"-c=false"}, "key not found: TgtUser [KeyError]"},
      {ok + "\n" + R"({"Timestamp":"x","RuleTitle":"Admin Logon","Channel":"Sec","Computer":"PC","Details":[]})" "\n",
       {}, "not an object: LID [JsonKindError]"},
      {ok + "\n" + R"({"Timestamp":"x","Channel":"Sec"})" "\n", {}, "key not found: RuleTitle [KeyError]"},
      {ok + "\n\n" + ok + "\n", {}, " [JsonParsingError]"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir.file("t.jsonl"), c.lines);
    std::vector<std::string> args{"timeline-logon", "-q", "-t", "t.jsonl", "-o", "o.csv"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = runBrenok(args, dir.path);
    // The single successful case only has to leave a file behind; continue keeps it away from the
    // failure checks below.
    if (c.error.empty()) {
      EXPECT_EQ(r.code, 0) << c.lines << r.err;
      EXPECT_TRUE(pathExists(dir.file("o.csv")));
      continue;
    }
    EXPECT_EQ(r.code, 1) << c.lines;
    EXPECT_EQ(r.err.rfind("Error: unhandled exception: ", 0), 0u) << r.err;
    // Only the end is compared, so the parser's own text in front of " [JsonParsingError]" is left
    // open while the other reports still match in full.
    EXPECT_TRUE(r.err.ends_with(c.error + "\n")) << r.err;
    EXPECT_FALSE(pathExists(dir.file("o.csv"))) << c.lines;
    // The counts are missing as well, so the error comes while reading, before the summary is
    // printed.
    EXPECT_EQ(r.out.find("Found logon events:"), std::string::npos);
  }
}

// Builds the full report with the refused text in quotes. An empty text is possible and gives ''
// in the message.
std::string timeParseError(const std::string& text) {
  return "cannot parse '" + text +
         "' as yyyy-MM-dd HH:mm:ss[.fffffffff] followed by Z, +hh:mm or -hh:mm (T or one blank between date and "
         "time, 1 to 9 digits of fraction, one blank allowed before the offset) [TimeParseError]";
}

TEST(TimelineLogon, TimestampsAreParsedOnlyWhenARowPairs) {
  const std::string goodLogoff = "2023-05-01 13:00:00.000 +00:00";
  const struct {
    std::string logonTs, logoffTs;
    bool pairs;
    std::string error;  // empty: the run succeeds
  } cases[] = {
      {"2023-05-01T12:00:00.000000Z", goodLogoff, true, ""},
      {"2023-05-01 12:00:00.000 +00:00", "2023-05-01 13:00:00.000 +0:00", false, ""},
      {"2023-05-01 12:00:00.000 +00:00", "2023-05-01 13:00:00.000 +0:00", true,
       timeParseError("2023-05-01 13:00:00.000 +0:00")},
      {"2023-02-29 12:00:00.000 +00:00", goodLogoff, true, timeParseError("2023-02-29 12:00:00.000 +00:00")},
      {"12:00", goodLogoff, false, ""},
      {"12:00", goodLogoff, true, timeParseError("12:00")},
      {"2023-05-01 12:00:00.000 +00:00", "x", true, timeParseError("x")},
      // A NUL inside the text is reported with the rest of the message after it.
      {"2023-05-01 12:00:00.000 +00:00", "2023-05-01 13:00:00.000\\u0000+00:00", true,
       timeParseError(std::string("2023-05-01 13:00:00.000\0+00:00", 30))},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir.file("t.jsonl"), linesOf({logonRecord(c.logonTs, "PC", "u", "0x1"),
                                            logoffRecord(c.logoffTs, "PC", c.pairs ? "u" : "v", "0x1")}));
    RunResult r = runBrenok({"timeline-logon", "-q", "-t", "t.jsonl", "-o", "o.csv"}, dir.path);
    if (c.error.empty()) {
      EXPECT_EQ(r.code, 0) << c.logonTs << r.err;
      const auto lines = splitLines(readFile(dir.file("o.csv")), "\r\n");
      ASSERT_EQ(lines.size(), 2u);
      EXPECT_EQ(cellsOf(lines[1])[0], c.logonTs);
    } else {
      EXPECT_EQ(r.code, 1) << c.logonTs;
      EXPECT_EQ(r.err, "Error: unhandled exception: " + c.error + "\n");
      EXPECT_FALSE(pathExists(dir.file("o.csv")));
    }
  }
  // A Timestamp that is not a text is an empty cell; an admin logon pairing with it fails.
  TempDir dir;
  const std::string numeric = R"j({"Timestamp":5,"RuleTitle":"Logon (Network)","Channel":"Sec","Computer":"PC",)j"
                              R"("Details":{"TgtUser":"u","LID":"0x1"},"ExtraFieldInfo":{}})";
  writeFile(dir.file("t.jsonl"), numeric + "\n");
  RunResult r = runBrenok({"timeline-logon", "-q", "-t", "t.jsonl", "-o", "o.csv"}, dir.path);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(readFile(dir.file("o.csv")), csvHeader + ",Sec,4624,Successful Logon,,,,PC,u,,,,,,,,,,0x1,,,,,\r\n");
  writeFile(dir.file("t.jsonl"), linesOf({numeric, adminRecord("2023-05-01 13:00:00.000 +00:00", "PC", "u", "0x1")}));
  r = runBrenok({"timeline-logon", "-q", "-t", "t.jsonl", "-o", "o2.csv"}, dir.path);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "Error: unhandled exception: " + timeParseError("") + "\n");
}

TEST(TimelineLogon, AnUncreatableOutputIsFoundAfterTheSummary) {
  TempDir dir;
  RunResult r =
      runBrenok({"timeline-logon", "-q", "-t", fixture("logon/session.jsonl"), "-o", "nodir/x.csv"}, dir.path);
  EXPECT_EQ(r.code, 1);
  // The output ends right after the summary, which fixes the order: counts first, then the file is
  // opened. No saved-file line follows.
  EXPECT_TRUE(r.out.ends_with(summary(1, 0, 1, 0, 0, 1))) << r.out;
  EXPECT_EQ(r.err, "Error: unhandled exception: cannot open: nodir/x.csv [IOError]\n");
  EXPECT_FALSE(pathExists(dir.file("nodir")));
}

TEST(TimelineLogon, AFailedWriteIsReportedAndNothingClaimsSuccess) {
  // On Linux /dev/full can be opened but refuses every write for lack of space. So this reaches
  // the write error, which a missing directory cannot do because it already fails on opening.
  RunResult r = runBrenok({"timeline-logon", "-q", "-t", fixture("logon/session.jsonl"), "-o", "/dev/full"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.out.ends_with(summary(1, 0, 1, 0, 0, 1))) << r.out;
  EXPECT_EQ(r.err, "Error: unhandled exception: cannot write: /dev/full [IOError]\n");
}

TEST(TimelineLogon, TimelineGuardsComeBeforeTheIntro) {
  TempDir dir;
  // An empty file exists but holds no JSON, so it passes the first check and is stopped by the
  // second.
  writeFile(dir.file("e.jsonl"), "");
  RunResult missing = runBrenok({"timeline-logon", "-q", "-t", "none.jsonl", "-o", "o.csv"}, dir.path);
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.out, "The file 'none.jsonl' does not exist. Please specify a valid file path.\n");
  RunResult notJson = runBrenok({"timeline-logon", "-q", "-t", "e.jsonl", "-o", "o.csv"}, dir.path);
  EXPECT_EQ(notJson.code, 1);
  // Only the start of the message is fixed, so the text after it can change without breaking this
  // test.
  EXPECT_EQ(notJson.out.rfind("Failed to open 'e.jsonl' because it is not in JSONL format.", 0), 0u) << notJson.out;
  EXPECT_FALSE(pathExists(dir.file("o.csv")));
}

// ---- stack-logons ----

namespace {

const std::string stackIntro =
    "Started the Stack Logons command\n\n"
    "This command will stack logons based on target user, target computer, source IP address and source "
    "computer.\n"
    "Local source IP addresses are not included by default but can be enabled with -l, --localSrcIpAddresses.\n\n"
    "Counting total lines. Please wait.\n\n";

// Tests that cut the rows out with splitRows pass "" for them, since the rows come in a free
// order. The saved text brings its own newline and is empty when the result goes to the console
// only.
std::string stackOut(int totalLines, const std::string& rows, int unique, const std::string& saved) {
  return stackIntro + "Total lines: " + std::to_string(totalLines) +
         "\n\nScanning the Dornavel timeline. Please wait.\n\n\n" + rows + "\nUnique logons: " +
         std::to_string(unique) + "\n" + saved + "\n\nElapsed time: H hours, M minutes, S seconds\n\n";
}

// The title is raw JSON with its own quotes, so a number can be passed as well. The computer is
// placed between quotes as it is, so a caller has to escape it first. There is no newline at the
// end; linesOf adds it.
std::string stackRecord(const std::string& title, const std::string& details, const std::string& computer = "PC01") {
  return R"({"Timestamp":"2023-05-01 12:00:00.000 +00:00","RuleTitle":)" + title + R"(,"Computer":")" + computer +
         R"(","Details":)" + details + "}";
}

// Type is the number 3 and not a text; the expected rows show it as plain 3, so both kinds of
// value are covered together with "4 - BATCH" below.
std::string aliceDetails(const std::string& srcIp) {
  return R"({"TgtUser":"alice","Type":3,"SrcIP":")" + srcIp + R"(","SrcComp":"WS02"})";
}

// Three identical logons, one other, a logon without Details, locals, and records of other kinds.
std::string stackTimeline() {
  return linesOf({
      stackRecord(R"j("Logon (Network)")j", aliceDetails("10.1.2.3")),
      stackRecord(R"j("Logon Failure (Wrong Password)")j", aliceDetails("10.1.2.3")),
      stackRecord(R"j("Logon (Batch)")j", R"j({"TgtUser":"Alice","Type":"4 - BATCH","SrcIP":"10.1.2.3","SrcComp":"WS,02"})j"),
      stackRecord(R"j("Logon (Network)")j", aliceDetails("10.1.2.3")),
      stackRecord(R"j("Admin Logon")j", aliceDetails("10.1.2.3")),
      stackRecord(R"j("Logon (Network)")j", aliceDetails("127.0.0.1")),
      stackRecord(R"j("Logon (Network)")j", aliceDetails("::1")),
      stackRecord(R"j("Logon (Network)")j", aliceDetails("-")),
      stackRecord(R"j("Logon (Network)")j", aliceDetails("127.0.0.2")),
      stackRecord(R"j("Logon (Network)")j", aliceDetails("10.1.2.3")),
      R"j({"RuleTitle":"Logon (Service)","Computer":"DC01"})j",
      stackRecord("7", aliceDetails("10.1.2.3")),
  });
}

// Cuts the lines between `before` and `after` (the end when empty) out of `text`. The first
// line stays first; the others, whose counts are equal, are sorted, since their order is free.
std::pair<std::string, std::vector<std::string>> splitRows(const std::string& text, const std::string& before,
                                                           const std::string& after) {
  const size_t from = text.find(before);
  // When a marker is missing the whole text comes back without rows, so the caller's comparison
  // fails and shows the full output.
  if (from == std::string::npos) return {text, {}};
  const size_t begin = from + before.size();
  // The search starts behind the first marker, so an earlier occurrence of the second one cannot
  // give a range that runs backwards.
  const size_t end = after.empty() ? text.size() : text.find(after, begin);
  if (end == std::string::npos) return {text, {}};
  std::vector<std::string> rows = splitLines(std::string_view(text).substr(begin, end - begin));
  // The size is tested first because begin() + 1 is not valid on an empty vector. Leaving the
  // first row in place lets a test still check that the most frequent stack leads.
  if (rows.size() > 1) std::sort(rows.begin() + 1, rows.end());
  // Both markers stay in the remaining text, so it can be compared with stackOut built with empty
  // rows.
  return {text.substr(0, begin) + text.substr(end), rows};
}

}  // namespace

TEST(StackLogons, CountsOnTheConsoleMostFrequentFirst) {
  TempDir dir;
  writeFile(dir.file("t.jsonl"), stackTimeline());
  RunResult r = runBrenok({"stack-logons", "-q", "-t", "t.jsonl"}, dir.path);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto [rest, rows] = splitRows(maskElapsed(r.out), "\nScanning the Dornavel timeline. Please wait.\n\n\n",
                                      "\nUnique logons: ");
  EXPECT_EQ(rest, stackOut(13, "", 4, ""));
  // Stacks are told apart by case, so "alice" and "Alice" have separate rows. The logon without
  // Details still counts, with Unknown for each part taken from there and its computer kept.
  EXPECT_EQ(rows, (std::vector<std::string>{"3 | alice | PC01 | 3 | 10.1.2.3 | WS02",
                                            "1 | Alice | PC01 | 4 - BATCH | 10.1.2.3 | WS,02",
                                            "1 | Unknown | DC01 | Unknown | Unknown | Unknown",
                                            "1 | alice | PC01 | 3 | 127.0.0.2 | WS02"}));
}

TEST(StackLogons, WritesAnUnquotedLfCsvAndIncludesLocalsOnRequest) {
  TempDir dir;
  writeFile(dir.file("t.jsonl"), stackTimeline());
  // Here -l adds the local sources, unlike timeline-logon, where the same letter adds logoff rows.
  RunResult r = runBrenok({"stack-logons", "-q", "-t", "t.jsonl", "-l", "-o", "s.csv"}, dir.path);
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string csv = readFile(dir.file("s.csv"));
  const auto [header, rows] = splitRows(csv, "Count,TgtUser,TgtComp,LogonType,SrcIP,SrcComp\n", "");
  // Nothing may remain but the header: with an empty second marker the rows reach to the end of
  // the file.
  EXPECT_EQ(header, "Count,TgtUser,TgtComp,LogonType,SrcIP,SrcComp\n");
  EXPECT_EQ(rows, (std::vector<std::string>{"3,alice,PC01,3,10.1.2.3,WS02", "1,Alice,PC01,4 - BATCH,10.1.2.3,\"WS,02\"",
                                            "1,Unknown,DC01,Unknown,Unknown,Unknown", "1,alice,PC01,3,-,WS02",
                                            "1,alice,PC01,3,127.0.0.1,WS02", "1,alice,PC01,3,127.0.0.2,WS02",
                                            "1,alice,PC01,3,::1,WS02"}));
  EXPECT_EQ(csv.back(), '\n');
  // This CSV ends its lines with LF alone, while the one written by timeline-logon uses CR LF.
  EXPECT_EQ(csv.find('\r'), std::string::npos);
  // The console gets no rows once a file is named, only the count of 7 stacks. The printed size is
  // compared with the bytes really in the file.
  EXPECT_EQ(maskElapsed(r.out),
            stackOut(13, "", 7, "Saved file: s.csv (" + std::to_string(csv.size()) + " Bytes)\n"));
}

// The five parts of a key are kept apart: a comma inside one never merges two stacks. In the
// file a part holding a comma, a double quote, CR or LF is quoted; on the console the parts are
// joined with " | " as they are.
TEST(StackLogons, PartsHoldingCommasAndQuotesStayApart) {
  const struct {
    std::string user, computer, type, srcIp, srcComp;
    std::string fileRow, consoleRow;
  } cases[] = {
      {"a,b", "c", "3", "10.0.0.1", "WS", "1,\"a,b\",c,3,10.0.0.1,WS", "1 | a,b | c | 3 | 10.0.0.1 | WS"},
      {"a", "b,c", "3", "10.0.0.1", "WS", "1,a,\"b,c\",3,10.0.0.1,WS", "1 | a | b,c | 3 | 10.0.0.1 | WS"},
      {"a", "b", "c,3", "10.0.0.1", "WS", "1,a,b,\"c,3\",10.0.0.1,WS", "1 | a | b | c,3 | 10.0.0.1 | WS"},
      {"a", "b", "c", "3,10.0.0.1", "WS", "1,a,b,c,\"3,10.0.0.1\",WS", "1 | a | b | c | 3,10.0.0.1 | WS"},
      {"a", "b", "c", "3", "10.0.0.1,WS", "1,a,b,c,3,\"10.0.0.1,WS\"", "1 | a | b | c | 3 | 10.0.0.1,WS"},
      {"say \"hi\"", "\"", "x\"y", "\"\"", "z\"", "1,\"say \"\"hi\"\"\",\"\"\"\",\"x\"\"y\",\"\"\"\"\"\",\"z\"\"\"",
       "1 | say \"hi\" | \" | x\"y | \"\" | z\""},
  };
  auto escaped = [](const std::string& text) {  // the JSON string's content
    std::string content;
    for (char c : text) content += c == '"' ? std::string("\\\"") : std::string(1, c);
    return content;
  };
  auto json = [&](const std::string& text) { return std::string("\"").append(escaped(text)).append("\""); };
  std::vector<std::string> lines;
  for (const auto& c : cases) {
    lines.push_back(stackRecord(R"j("Logon (Network)")j",
                                "{\"TgtUser\":" + json(c.user) + ",\"Type\":" + json(c.type) + ",\"SrcIP\":" +
                                    json(c.srcIp) + ",\"SrcComp\":" + json(c.srcComp) + "}",
                                escaped(c.computer)));
  }
  TempDir dir;
  writeFile(dir.file("t.jsonl"), linesOf(lines));
  RunResult r = runBrenok({"stack-logons", "-q", "-t", "t.jsonl", "-o", "s.csv"}, dir.path);
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> fileRows, consoleRows;
  for (const auto& c : cases) {
    fileRows.push_back(c.fileRow);
    consoleRows.push_back(c.consoleRow);
  }
  // Every count is 1, so the rows come in no particular order.
  auto sorted = [](std::vector<std::string> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  const std::string header = "Count,TgtUser,TgtComp,LogonType,SrcIP,SrcComp\n";
  const auto [fileRest, writtenRows] = splitRows(readFile(dir.file("s.csv")), header, "");
  EXPECT_EQ(fileRest, header);
  EXPECT_EQ(sorted(writtenRows), sorted(fileRows));
  EXPECT_THAT(csvFieldCounts(dir.file("s.csv")), testing::Each(6u));
  r = runBrenok({"stack-logons", "-q", "-t", "t.jsonl"}, dir.path);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(sorted(splitRows(r.out, "Please wait.\n\n\n", "\nUnique logons: ").second), sorted(consoleRows));

  // CR and LF inside parts are quoted too, so the file keeps one record per stack.
  writeFile(dir.file("t.jsonl"),
            linesOf({stackRecord(R"j("Logon (Network)")j", R"j({"TgtUser":"a\rb","SrcIP":"1\n2","SrcComp":"c\r\nd"})j"),
                     stackRecord(R"j("Logon (Network)")j", R"j({"TgtUser":"a\rb","SrcIP":"1\n2","SrcComp":"c\r\nd"})j")}));
  r = runBrenok({"stack-logons", "-q", "-t", "t.jsonl", "-o", "s.csv"}, dir.path);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(readFile(dir.file("s.csv")), header + "2,\"a\rb\",PC01,Unknown,\"1\n2\",\"c\r\nd\"\n");
  EXPECT_THAT(csvFieldCounts(dir.file("s.csv")), testing::ElementsAre(6u, 6u));
}

TEST(StackLogons, NoLogonsGiveTheHeaderOnlyOrNoRows) {
  TempDir dir;
  writeFile(dir.file("t.jsonl"), "{\"RuleTitle\":\"x\"}\n");
  RunResult file = runBrenok({"stack-logons", "-q", "-t", "t.jsonl", "-o", "s.csv"}, dir.path);
  EXPECT_EQ(file.code, 0) << file.err;
  EXPECT_EQ(readFile(dir.file("s.csv")), "Count,TgtUser,TgtComp,LogonType,SrcIP,SrcComp\n");
  // The header with its LF is 46 bytes. One record gives a line total of 2, and the file is
  // written although there is no stack.
  EXPECT_EQ(maskElapsed(file.out), stackOut(2, "", 0, "Saved file: s.csv (46 Bytes)\n"));
  RunResult console = runBrenok({"stack-logons", "-q", "-t", "t.jsonl"}, dir.path);
  EXPECT_EQ(console.code, 0) << console.err;
  EXPECT_EQ(maskElapsed(console.out), stackOut(2, "", 0, ""));
}

TEST(StackLogons, ErrorsEndTheRunWithoutResults) {
  const std::string logon = stackRecord(R"j("Logon (Network)")j", aliceDetails("10.1.2.3"));
  const struct {
    std::string lines;
    // A parameter because two of the cases fail on the output and not on the timeline: one path
    // cannot be opened, the other opens but cannot be written.
    std::string output;
    std::string error;
  } cases[] = {
      {logon + "\n{}\n", "s.csv", "key not found: RuleTitle [KeyError]"},
      {logon + "\n[1]\n", "s.csv", "not an object: RuleTitle [JsonKindError]"},
      {logon + "\n\n" + logon + "\n", "s.csv", " [JsonParsingError]"},
      {logon + "\n", "nodir/s.csv", "cannot open: nodir/s.csv [IOError]"},
      {logon + "\n", "/dev/full", "cannot write: /dev/full [IOError]"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir.file("t.jsonl"), c.lines);
    RunResult r = runBrenok({"stack-logons", "-q", "-t", "t.jsonl", "-o", c.output}, dir.path);
    EXPECT_EQ(r.code, 1) << c.lines;
    EXPECT_EQ(r.err.rfind("Error: unhandled exception: ", 0), 0u) << r.err;
    // Compares the end only, which leaves the parser's text open in the case of the empty line.
    EXPECT_TRUE(r.err.ends_with(c.error + "\n")) << r.err;
    EXPECT_FALSE(pathExists(dir.file("s.csv")));
    // The count is held back even when only the output fails, so the file is written before this
    // line is printed. In timeline-logon the summary comes first and is still shown.
    EXPECT_EQ(r.out.find("Unique logons"), std::string::npos);
  }
}
