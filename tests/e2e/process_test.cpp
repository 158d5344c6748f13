// End-to-end cases of timeline-suspicious-processes and sysmon-process-tree.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// The elapsed time differs from run to run, so the tests pass the output through maskElapsed,
// which puts these letters where the numbers stood. Runs that end early are compared unmasked and
// without this text.
const std::string footer = "Elapsed time: H hours, M minutes, S seconds\n\n";

// ---- timeline-suspicious-processes ----

const std::string scanIntro =
    "Started the Timeline Suspicious Processes command\n\n"
    "This command will create a CSV timeline of suspicious processes.\n"
    "The default minimum level of alerts is high.\n"
    "You can change the minimum level with -l, --level=.\n\n";

// The total is one more than the number of newlines: a file with one record and a final newline
// counts as 2 lines, and one with three such lines as 4. Tests that write their own timeline must
// pass the number counted this way.
std::string scanStart(int totalLines, const std::string& workLine) {
  return scanIntro + "Counting total lines. Please wait.\n\nTotal lines: " + std::to_string(totalLines) + "\n\n" +
         workLine + "\n\n";
}

// The counts cover only the records selected by the level. The same fixture gives 1 and 2 at the
// default level, but 2 and 3 at low.
std::string summary(int security, int sysmon) {
  return "Suspicious processes in Security 4688 process creation events: " + std::to_string(security) +
         "\nSuspicious processes in Sysmon 1 process creation events: " + std::to_string(sysmon) + "\n\n";
}

// This takes the place of both the summary and the footer when no record is selected.
const std::string noneFound =
    "\nNo suspicous processes were found. There are either no malicious processes or you need to change the level.\n\n";

// The wording depends on the level: critical has nothing above it, so its phrase says "an alert
// level" instead of "a minimal alert level".
const std::string highPhrase = "Scanning for processes with a minimal alert level of high";

// A Security 4688 block ends at LID. The fields that follow in a Sysmon block are left out here,
// labels included, whereas the CSV keeps their columns as empty cells.
const std::string securityBlock =
    "Timestamp: 2025-03-14 09:01:00.000 +01:00\nComputer: WS01\nType: Security 4688\nLevel: high\n"
    "Rule: Suspicious Cmd\nRuleAuthor: Team A\nCmdline: cmd.exe /c \"echo a,b\"\n"
    "Process: C:\\Windows\\System32\\cmd.exe\nPID: 500\nUser: alice\nLID: 0x3e7\n\n";

// A Sysmon block keeps the label of an empty value, as RuleAuthor shows. The level is printed in
// its short form, crit, which the -l option does not accept.
const std::string powerShellBlock =
    "Timestamp: 2025-03-14 09:02:00.000 +01:00\nComputer: WS02\nType: Sysmon 1\nLevel: crit\n"
    "Rule: Suspicious PowerShell\nRuleAuthor: \nCmdline: powershell.exe -enc SQBFAFgA\n"
    "Process: C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe\nPID: 4242\nUser: CORP\\bob\n"
    "LID: 0x5a1\nLGUID: {AAAA-1}\nProcessGUID: {BBBB-2}\nParentCmdline: C:\\Windows\\explorer.exe\n"
    "ParentPID: 1000\nParentGUID: {CCCC-3}\nDescription: Windows PowerShell\nProduct: Microsoft Windows\n"
    "Company: Microsoft Corporation\nMD5 Hash: M1\nSHA1 Hash: S1\nSHA256 Hash: S256\nImport Hash: I1\n\n";

// Only the MD5 hash has a value here, and the three other hash lines still appear with nothing
// after the label.
const std::string rundllBlock =
    "Timestamp: 2025-03-14 09:08:00.000 +01:00\nComputer: WS03\nType: Sysmon 1\nLevel: high\nRule: Rundll\n"
    "RuleAuthor: Team C\nCmdline: rundll32.exe x.dll,Run\nProcess: C:\\Windows\\System32\\rundll32.exe\n"
    "PID: 900\nUser: CORP\\carol\nLID: 0x9\nLGUID: {EEEE-5}\nProcessGUID: {FFFF-6}\nParentCmdline: cmd.exe\n"
    "ParentPID: 800\nParentGUID: {9999-7}\nDescription: Windows host process (Rundll32)\n"
    "Product: Microsoft Windows\nCompany: Microsoft Corporation\nMD5 Hash: AB\nSHA1 Hash: \nSHA256 Hash: \n"
    "Import Hash: \n\n";

// Builds the size as the command prints it after saving: 1023 gives "1023 Bytes" and 1536 gives
// "1.50 KB". It goes no further than KB, so a much larger expected file would need another unit
// checked against the command's output.
std::string sizeText(size_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " Bytes";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f KB", static_cast<double>(bytes) / 1024.0);
  return text;
}

// No level is given, so high applies: the med and low records that the CSV test sees in this
// fixture must be missing here, and the crit one must be present.
TEST(TimelineSuspiciousProcesses, PrintsOneBlockPerSelectedRecord) {
  RunResult r = runBrenok({"timeline-suspicious-processes", "-q", "-t", fixture("process/processes.jsonl")});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(maskElapsed(r.out),
            scanStart(10, highPhrase) + securityBlock + powerShellBlock + rundllBlock + summary(1, 2) + footer);
}

TEST(TimelineSuspiciousProcesses, SavesTheCsvTimeline) {
  TempDir dir;
  const std::string csv = dir.file("o.csv");
  // The file exists beforehand, so the exact comparison below also shows that its content is
  // replaced and not appended to.
  writeFile(csv, "old content that must go");
  RunResult r = runBrenok({"timeline-suspicious-processes", "-q", "-l", "low", "-o", csv, "-t",
                           fixture("process/processes.jsonl")});
  // Parentheses matter here, since braces would make a string of two characters. A Security row
  // has 11 values, each followed by a comma, and these 12 bring it to 23 commas, the same as the
  // header.
  const std::string empty12(12, ',');
  // A cell holding a comma or a quote is wrapped in quotes and its inner quotes are doubled, so
  // cmd.exe /c "echo a,b" becomes "cmd.exe /c ""echo a,b""". Rows end in CRLF, the last one
  // included, and each has a comma after its final column.
  const std::string expected =
      "Timestamp,Computer,Type,Level,Rule,RuleAuthor,Cmdline,Process,PID,User,LID,LGUID,ProcessGUID,"
      "ParentCmdline,ParentPID,ParentPGUID,Description,Product,Company,MD5 Hash,SHA1 Hash,SHA256 Hash,"
      "Import Hash,\r\n"
      "2025-03-14 09:01:00.000 +01:00,WS01,Security 4688,high,Suspicious Cmd,Team A,"
      "\"cmd.exe /c \"\"echo a,b\"\"\",C:\\Windows\\System32\\cmd.exe,500,alice,0x3e7," + empty12 + "\r\n"
      "2025-03-14 09:02:00.000 +01:00,WS02,Sysmon 1,crit,Suspicious PowerShell,,powershell.exe -enc SQBFAFgA,"
      "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe,4242,CORP\\bob,0x5a1,{AAAA-1},{BBBB-2},"
      "C:\\Windows\\explorer.exe,1000,{CCCC-3},Windows PowerShell,Microsoft Windows,Microsoft Corporation,"
      "M1,S1,S256,I1,\r\n"
      "2025-03-14 09:03:00.000 +01:00,WS02,Sysmon 1,med,Whoami,Team B,whoami /all,"
      "C:\\Windows\\System32\\whoami.exe,0,CORP\\bob,0x5a1,{AAAA-1},{DDDD-4},powershell.exe -enc SQBFAFgA,"
      "4242,{BBBB-2},whoami,Microsoft Windows,,,,,,\r\n"
      "2025-03-14 09:07:00.000 +01:00,WS03,Security 4688,low,Net Tool,,,C:\\Windows\\System32\\net.exe,4,"
      "carol,0x1," + empty12 + "\r\n"
      "2025-03-14 09:08:00.000 +01:00,WS03,Sysmon 1,high,Rundll,Team C,\"rundll32.exe x.dll,Run\","
      "C:\\Windows\\System32\\rundll32.exe,900,CORP\\carol,0x9,{EEEE-5},{FFFF-6},cmd.exe,800,{9999-7},"
      "Windows host process (Rundll32),Microsoft Windows,Microsoft Corporation,AB,,,,\r\n";
  EXPECT_EQ(readFile(csv), expected);
  // The header and every row have the same field count: 23 cells and the empty field after the
  // last comma.
  EXPECT_THAT(csvFieldCounts(csv), testing::Each(24u));
  EXPECT_EQ(r.code, 0);
  // With -o the blocks are not printed; the line naming the file stands in their place. Its size
  // is computed from the expected text, which ties the reported number to the bytes in the file.
  EXPECT_EQ(maskElapsed(r.out), scanStart(10, "Scanning for processes with a minimal alert level of low") +
                                    "Saved results to " + csv + " (" + sizeText(expected.size()) + ")\n\n" +
                                    summary(2, 3) + footer);
}

TEST(TimelineSuspiciousProcesses, NothingSelectedWritesNoFile) {
  TempDir dir;
  // The record has neither Computer nor Details. A selected record without Details ends the run
  // with an error, so the clean exit expected here shows that the level is tested before those
  // members are read.
  writeFile(dir.file("t.jsonl"),
            R"({"Timestamp":"t","Channel":"Sysmon","EventID":1,"Level":"high","RuleTitle":"x"})" "\n");
  RunResult r = runBrenok({"timeline-suspicious-processes", "-q", "-l", "critical", "-o", dir.file("o.csv"), "-t",
                           dir.file("t.jsonl")});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, scanStart(2, "Scanning for processes with an alert level of critical") + noneFound);
  EXPECT_FALSE(pathExists(dir.file("o.csv")));
}

TEST(TimelineSuspiciousProcesses, RefusesAnUnknownLevel) {
  // Levels are matched exactly: the case counts, the short form used inside timelines is refused,
  // and a leading space is not trimmed.
  for (const char* level : {"High", "crit", " high"}) {
    RunResult r = runBrenok({"timeline-suspicious-processes", "-q", "-l", level, "-t", fixture("process/processes.jsonl")});
    EXPECT_EQ(r.code, 1) << level;
    // The whole output is compared, so the refusal has to come before the introduction is printed.
    EXPECT_EQ(r.out,
              "You must specify a minimum level of critical, high, medium, low or informational. (default: high)\n\n")
        << level;
  }
}

TEST(TimelineSuspiciousProcesses, BadRecordsEndTheRun) {
  TempDir dir;
  // This record is no process creation event and is below the default level, so it passes without
  // the members a selected record needs. It stands on both sides of the bad line, which puts the
  // failure in the middle of the file.
  const std::string good = R"({"Timestamp":"t","Channel":"Sec","EventID":4624,"Level":"info"})";
  struct Case {
    std::string second;
    std::string error;
  };
  // The second case would not be selected either, yet its missing Channel is an error, so that
  // member is needed from every record that is read. The last two are selected and fail while
  // their own fields are collected.
  const Case cases[] = {
      {"", "[JsonParsingError]\n"},
      {R"({"Timestamp":"t","EventID":4624,"Level":"info"})", "key not found: Channel [KeyError]\n"},
      // Sysmon 1 needs Product; Security 4688 needs Details.
      {R"({"Timestamp":"t","Computer":"c","RuleTitle":"r","Channel":"Sysmon","EventID":1,"Level":"high",)"
       R"("Details":{"Cmdline":"c","Proc":"p","PID":1,"User":"u","LID":"l","LGUID":"g","PGUID":"p",)"
       R"("ParentCmdline":"pc","ParentPID":2,"ParentPGUID":"pp","Description":"d"}})",
       "key not found: Product [KeyError]\n"},
      {R"({"Timestamp":"t","Computer":"c","RuleTitle":"r","Channel":"Sec","EventID":4688,"Level":"high"})",
       "key not found: Details [KeyError]\n"},
  };
  for (const auto& c : cases) {
    writeFile(dir.file("t.jsonl"), good + "\n" + c.second + "\n" + good + "\n");
    RunResult r = runBrenok({"timeline-suspicious-processes", "-q", "-o", dir.file("o.csv"), "-t", dir.file("t.jsonl")});
    EXPECT_EQ(r.code, 1) << c.second;
    // Counting the lines does not parse them, so the total of 4 is printed even though the second
    // line is bad. Nothing may follow it, neither results nor a summary.
    EXPECT_EQ(r.out, scanStart(4, highPhrase)) << c.second;
    // Only the start and the end of the message are fixed, which leaves the text of a JSON parsing
    // error open.
    EXPECT_TRUE(r.err.starts_with("Error: unhandled exception: ")) << r.err;
    EXPECT_TRUE(r.err.ends_with(c.error)) << r.err;
    // The scan fails before an output is created, so not even a partial CSV may exist.
    EXPECT_FALSE(pathExists(dir.file("o.csv")));
  }
}

// ---- sysmon-process-tree ----

const std::string targetGuid = "11111111-2222-3333-4444-555555555555";
const std::string running = "\nRunning the Process Tree module\n\n";

// The parentheses hold time, PID, the process's own GUID and its parent's GUID, so the last value
// of d1.exe, C1, is the third value of c1.exe. The tree shows the target's ancestors and their
// other branches as well as its descendants. A vertical bar runs on while a later sibling is still
// to come: it passes the children of t.exe because s.exe follows, while s1.exe has only blanks
// before it. The terminal test refers to the target's line by its index 2, so inserting a line
// above it means changing that test.
const std::vector<std::string> treeLines = {
    "r.exe (N/A / 1 / R / N/A)",
    "  └ a.exe (2025-03-14 09:00:00.000 +01:00 / 100 / A / R)",
    "      ├ t.exe (2025-03-14 09:10:00.000 +01:00 / 200 / " + targetGuid + " / A)",
    "      │  ├ c1.exe (2025-03-14 09:20:00.000 +01:00 / 310 / C1 / " + targetGuid + ")",
    "      │  │  └ d1.exe (2025-03-14 09:30:00.000 +01:00 / 410 / D1 / C1)",
    "      │  └ c2.exe (2025-03-14 10:20:00.000 +01:00 / 320 / C2 / " + targetGuid + ")",
    "      └ s.exe (2025-03-14 09:40:00.000 +01:00 / 250 / S / A)",
    "          └ s1.exe (2025-03-14 09:50:00.000 +01:00 / 260 / S1 / S)",
};

// Every line gets a newline, the last one too. The console output adds one more blank line after
// this text, while the file holds exactly this text.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

TEST(SysmonProcessTree, PrintsTheTreeOnTheConsole) {
  RunResult r = runBrenok({"sysmon-process-tree", "-q", "-p", targetGuid, "-t", fixture("process/tree.jsonl")});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(maskElapsed(r.out), running + joined(treeLines) + "\n" + footer);
}

TEST(SysmonProcessTree, WritesTheTreeFile) {
  TempDir dir;
  RunResult r = runBrenok({"sysmon-process-tree", "-q", "-o", "tree.txt", "-p", targetGuid, "-t",
                           fixture("process/tree.jsonl")},
                          dir.path);
  EXPECT_EQ(r.code, 0);
  // The message repeats the path as it was given, and the relative name ends up in the temporary
  // directory because the run starts there.
  EXPECT_EQ(maskElapsed(r.out), running + "Saved File tree.txt\n\n" + footer);
  EXPECT_EQ(readFile(dir.file("tree.txt")), joined(treeLines));

  // Missing parent directories are not created: opening the output fails, and the tree is not
  // printed to the console instead.
  RunResult missingDir = runBrenok({"sysmon-process-tree", "-q", "-o", dir.file("no/tree.txt"), "-p", targetGuid,
                                    "-t", fixture("process/tree.jsonl")});
  EXPECT_EQ(missingDir.code, 1);
  EXPECT_EQ(missingDir.out, running);
  EXPECT_EQ(missingDir.err, "Error: unhandled exception: cannot open: " + dir.file("no/tree.txt") + " [IOError]\n");

  // A file that cannot be completed is never reported as saved.
  RunResult full = runBrenok({"sysmon-process-tree", "-q", "-o", "/dev/full", "-p", targetGuid, "-t",
                              fixture("process/tree.jsonl")});
  // On Linux /dev/full can be opened but every write to it fails for lack of space. That is why
  // the expected error says "cannot write" where the missing directory gave "cannot open".
  EXPECT_EQ(full.code, 1);
  EXPECT_EQ(full.out, running);
  EXPECT_EQ(full.err, "Error: unhandled exception: cannot write: /dev/full [IOError]\n");
}

TEST(SysmonProcessTree, OnlyTheTargetLineIsGreenOnATerminal) {
  RunResult r = runBrenokOnTerminal({"sysmon-process-tree", "-q", "-p", targetGuid, "-t", fixture("process/tree.jsonl")},
                                    80);
  EXPECT_EQ(r.code, 0);
  const std::string green = "\x1b[32m";
  size_t at = r.out.find(green);
  // This must stop the test, because npos plus the 5 bytes of the colour code wraps around to 4
  // and the next check would compare unrelated text.
  ASSERT_NE(at, std::string::npos) << r.out;
  // The extra 4 is the length of the reset code, so the colour must start before the line's
  // indentation and end right after its closing parenthesis. Lengths are in bytes, which suits the
  // multi-byte drawing characters because both sides are counted alike.
  EXPECT_EQ(r.out.substr(at + green.size(), treeLines[2].size() + 4), treeLines[2] + "\x1b[0m");
  EXPECT_EQ(r.out.find(green, at + 1), std::string::npos);
}

TEST(SysmonProcessTree, ChecksTheGuidAfterTheFile) {
  const std::string timeline = fixture("process/tree.jsonl");
  const std::string message =
      "The format of the Process GUID specified with the -p option is invalid. Please specify a valid Process GUID.\n";
  // The first value has the right shape but a lowercase hex digit; the uppercase one in the next
  // test is accepted. The others fail for their braces and for being too short.
  for (const std::string& guid :
       std::vector<std::string>{"11111111-2222-3333-4444-55555555555a", "{" + targetGuid + "}", "1111-2222"}) {
    // Without -q the banner is printed, and the message must follow it directly, with no line
    // about the module running.
    RunResult r = runBrenok({"sysmon-process-tree", "-p", guid, "-t", timeline});
    EXPECT_EQ(r.code, 1) << guid;
    EXPECT_EQ(r.out, bannerText() + message) << guid;
  }
  // Both arguments are bad here, and only the complaint about the file may appear, which fixes the
  // order of the two checks.
  RunResult missing = runBrenok({"sysmon-process-tree", "-q", "-p", "bad", "-t", "/nonexistent/t.jsonl"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.out, "The file '/nonexistent/t.jsonl' does not exist. Please specify a valid file path.\n");
}

TEST(SysmonProcessTree, ReportsAnUnknownProcess) {
  // The X record names the GUID in its own member, but neither Sysmon 3 nor a differently cased
  // title counts; a process-creation record with another GUID is no match either.
  RunResult r = runBrenok({"sysmon-process-tree", "-q", "-p", "AAAAAAAA-2222-3333-4444-555555555555", "-t",
                           fixture("process/tree.jsonl")});
  // An absent process is a normal result and not a failure, so the code is 0, but the run ends
  // without the elapsed time.
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, running + "The process was not found.\n\n");
}

TEST(SysmonProcessTree, AMissingMemberOnAnyLineEndsTheRun) {
  TempDir dir;
  std::string timeline = readFile(fixture("process/tree.jsonl"));
  // The added record is a logoff, which has no place in the tree, and it comes after all the
  // records the tree needs. That it still ends the run shows that Channel is required on every
  // line. The line is appended as it is, so the fixture has to end in a newline.
  timeline += R"({"Timestamp":"2025-03-14 10:00:00.000 +01:00","RuleTitle":"Logoff","EventID":4634})" "\n";
  writeFile(dir.file("t.jsonl"), timeline);
  RunResult r = runBrenok({"sysmon-process-tree", "-q", "-p", targetGuid, "-t", dir.file("t.jsonl")});
  EXPECT_EQ(r.code, 1);
  // None of the tree may appear, although its records precede the bad line: the file is read to
  // its end before printing starts.
  EXPECT_EQ(r.out, running);
  EXPECT_EQ(r.err, "Error: unhandled exception: key not found: Channel [KeyError]\n");
}

}  // namespace
