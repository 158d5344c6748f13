// Hostile arguments and timeline lines end with a report or are handled: never a signal,
// never an exit code other than 0 or 1.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "harness.h"

namespace {

const std::string firstLine = R"j({"RuleTitle":"Logon (Network)","Computer":"PC1","Details":{"TgtUser":"alice"}})j";

// The hostile line is the timeline's second line.
void expectParsingReport(const RunResult& r) {
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("Error: unhandled exception: input(2, ", 0), 0u) << r.err;
  EXPECT_TRUE(r.err.ends_with(" expected [JsonParsingError]\n")) << r.err;
}

// The report names the line in the timeline and the column within it, whichever reading pass
// meets the line; CR LF line ends count as one line end.
TEST(Robustness, ParseFailuresNameTheTimelineLine) {
  TempDir dir;
  const std::string good = R"({"Timestamp":"t","Channel":"Sec","EventID":1,"RuleTitle":"r","Computer":"PC1"})";
  writeFile(dir.file("t.jsonl"), good + "\r\n" + good + "\r\n" + R"({"RuleTitle":x})" + "\r\n" + good);
  const std::string report = "Error: unhandled exception: input(3, 14) Error: value expected [JsonParsingError]\n";
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"stack-logons", "-q", "-t", "t.jsonl"},
           {"timeline-logon", "-q", "-t", "t.jsonl", "-o", "o.csv"},
           {"sysmon-process-tree", "-q", "-t", "t.jsonl", "-p", "ABCDEF01-2345-6789-ABCD-EF0123456789"},
       }) {
    const RunResult r = runBrenok(args, dir.path);
    EXPECT_EQ(r.code, 1) << args[0];
    EXPECT_EQ(r.err, report) << args[0];
  }
}

TEST(Robustness, HostileTimelineLinesEndWithTheParsingReport) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string line;
  } cases[] = {
      {"deep nesting", std::string(200000, '[')},
      {"deep objects", [] {
         std::string s;
         for (int i = 0; i < 5000; ++i) s += "{\"a\":";
         return s;
       }()},
      {"invalid UTF-8", "{\"RuleTitle\":\"\xc3\x28\"}"},
      {"NUL byte", std::string("{\"RuleTitle\":\"a\0b\"}", 19)},
      {"NUL outside strings", std::string("{\0}", 3)},
      {"100 MB without a line feed", std::string(100u << 20, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir.file("t.jsonl"), firstLine + "\n" + c.line);
    expectParsingReport(runBrenok({"stack-logons", "-q", "-t", dir.file("t.jsonl")}));
  }
}

TEST(Robustness, ValidButUnusualRecordsAreHandled) {
  TempDir dir;
  // Numbers beyond 64 bits or beyond double range read as "another kind" than text or integer.
  const std::string hugeNumbers =
      R"j({"RuleTitle":"Logon (Network)","Computer":"PC1","Details":{"TgtUser":1e999,"Type":123456789012345678901234567890,"SrcIP":-9223372036854775808}})j";
  const std::string longRecord =
      R"j({"RuleTitle":"Logon (Network)","Computer":"PC1","Details":{"TgtUser":")j" + std::string(20u << 20, 'u') + "\"}}";
  writeFile(dir.file("t.jsonl"), firstLine + "\n" + hugeNumbers + "\n" + longRecord + "\n");
  RunResult r = runBrenok({"stack-logons", "-q", "-t", dir.file("t.jsonl"), "-o", dir.file("out.csv")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string csv = readFile(dir.file("out.csv"));
  EXPECT_NE(csv.find("1,Unknown,PC1,Unknown,-9223372036854775808,Unknown\n"), std::string::npos) << csv.substr(0, 300);
  EXPECT_NE(csv.find("1,alice,PC1,Unknown,Unknown,Unknown\n"), std::string::npos);
}

TEST(Robustness, HostileArgumentsGetTheirReports) {
  const std::string huge(120000, 'z');  // close to the limit of one argument
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {huge},
           {"\xff\xfe"},
           {"stack-logons", "--" + huge},
           {"stack-logons", "-\xff"},
           {"vt-ip-lookup", "-a", "k", "-i", "x", "-o", "y", "-r", huge},
           {"vt-ip-lookup", "-a", "k", "-i", "x", "-o", "y", "-r", std::string(5000, '9')},
       }) {
    RunResult r = runBrenok(args);
    EXPECT_EQ(r.code, 1) << r.err.substr(0, 200);
    EXPECT_FALSE(r.err.empty());
  }
}

}  // namespace

namespace {

// A timeline that exists but cannot be read: the JSONL check says so, then exit code 1.
TEST(Robustness, AnUnreadableTimelineFailsTheJsonlCheck) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run brenok as another user";
  TempDir dir;
  chmod(dir.path.c_str(), 0755);
  const std::string path = dir.file("secret.jsonl");
  writeFile(path, firstLine + "\n");
  chmod(path.c_str(), 0);
  RunResult r = runBrenokUnprivileged({"stack-logons", "-q", "-t", path});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "Failed to open '" + path + "'. Please specify a valid file path.\r\n\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace

namespace {

// Lines longer than 256 MiB are refused. The files are sparse: their NUL bytes take no disk space.
TEST(Robustness, OverlongLinesAreRefusedWithoutHoldingTheFile) {
  TempDir dir;
  const std::string noLineFeed = dir.file("no-line-feed.jsonl");
  writeFile(noLineFeed, "{");
  ASSERT_EQ(truncate(noLineFeed.c_str(), 4ll << 30), 0);  // 4 GiB and no line feed
  RunResult r = runBrenok({"list-domains", "-q", "-t", noLineFeed, "-o", dir.file("domains.txt")});
  EXPECT_EQ(r.out, "Failed to open '" + noLineFeed +
                       "' because it is not in JSONL format.\nPlease specify a JSONL-formatted file that has been "
                       "created with the Dornavel json-timeline command and -L or --JSONL-output option.\n\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 1);

  const std::string secondLine = dir.file("second-line.jsonl");
  writeFile(secondLine, firstLine + "\n");
  ASSERT_EQ(truncate(secondLine.c_str(), (256ll << 20) + 100), 0);
  r = runBrenok({"stack-logons", "-q", "-t", secondLine});
  EXPECT_EQ(r.err, "Error: unhandled exception: line 2 of " + secondLine +
                       " is longer than 268435456 bytes [LineTooLongError]\n");
  EXPECT_EQ(r.code, 1);

  // In a CSV timeline too, where the long line is the first row and the last line.
  const std::string firstRow = dir.file("first-row.csv");
  writeFile(firstRow, "Timestamp,Computer\n");
  ASSERT_EQ(truncate(firstRow.c_str(), (256ll << 20) + 100), 0);
  r = runBrenok({"split-csv-timeline", "-q", "-t", firstRow, "-o", dir.file("split")});
  EXPECT_EQ(r.err, "Error: unhandled exception: line 2 of " + firstRow +
                       " is longer than 268435456 bytes [LineTooLongError]\n");
  EXPECT_EQ(r.code, 1);
}

}  // namespace
