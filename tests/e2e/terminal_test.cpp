// Text taken from a timeline on a terminal: its control characters are shown escaped, the
// program's own colours still take effect, and the same runs redirected keep every byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// A computer name that would set the window title (OSC ... BEL) and clear the screen (CSI as
// U+009B), as JSON text, as its bytes, and as a terminal shows it.
const std::string craftedJson = R"(PC\u001b]0;owned\u0007\u009b2J)";
const std::string craftedBytes = "PC\x1b]0;owned\x07\xc2\x9b" "2J";
const std::string craftedShown = "PC\\x1b]0;owned\\x07\\x9b2J";

// True when none of the crafted name's control characters reached the output as they are.
bool holdsNoneOfTheRawControls(const std::string& out) {
  return out.find("\x1b]") == std::string::npos && out.find('\x07') == std::string::npos &&
         out.find("\xc2\x9b") == std::string::npos;
}

size_t codePoints(const std::string& line) {
  size_t count = 0;
  for (unsigned char c : line) count += (c & 0xC0) != 0x80;
  return count;
}

// The lines of the framed table in `out`, from its top rule on; a terminal ends its lines with CR LF.
std::vector<std::string> tableLines(const std::string& out, const std::string& lineEnd = "\r\n") {
  std::vector<std::string> lines;
  for (const std::string& line : splitLines(out, lineEnd)) {
    if (line.rfind("┌", 0) == 0 || (!lines.empty() && lines.back().rfind("└", 0) != 0)) lines.push_back(line);
  }
  return lines;
}

std::string logonLine(const std::string& timestamp, const std::string& title, const std::string& userMember) {
  return R"({"Timestamp":")" + timestamp + R"(","RuleTitle":")" + title + R"(","Channel":"Sec","Computer":")" +
         craftedJson + R"(","EventID":4624,"Details":{")" + userMember +
         R"(":"alice","LID":"0x1","Type":3,"SrcIP":"10.1.2.3","SrcComp":"WS02"},"ExtraFieldInfo":{}})" + "\n";
}

TEST(Terminal, ConsoleLinesShowControlCharactersEscaped) {
  TempDir dir;
  writeFile(dir.file("t.jsonl"), logonLine("2023-05-01 12:00:00.000 +00:00", "Logon (Network)", "TgtUser"));
  const std::vector<std::string> args{"stack-logons", "-q", "-t", "t.jsonl"};

  const RunResult terminal = runBrenokOnTerminal(args, 80, dir.path);
  EXPECT_EQ(terminal.code, 0) << terminal.out;
  EXPECT_NE(terminal.out.find("\r\n1 | alice | " + craftedShown + " | 3 | 10.1.2.3 | WS02\r\n"), std::string::npos)
      << terminal.out;
  EXPECT_TRUE(holdsNoneOfTheRawControls(terminal.out)) << terminal.out;

  const RunResult redirected = runBrenok(args, dir.path);
  EXPECT_EQ(redirected.code, 0) << redirected.err;
  EXPECT_NE(redirected.out.find("\n1 | alice | " + craftedBytes + " | 3 | 10.1.2.3 | WS02\n"), std::string::npos)
      << redirected.out;
  EXPECT_EQ(redirected.out.find("\\x"), std::string::npos);
}

TEST(Terminal, LoneBytesThatATerminalTakesForC1AreShownEscaped) {
  // A file name is bytes, not UTF-8: a lone 9B is CSI to a terminal in 8-bit mode, a lone A0 is not.
  TempDir dir;
  writeFile(dir.file("t.csv"), "\"Timestamp\",\"EvtxFile\"\r\n\"t1\",\"seen.evtx\"\r\n");
  std::filesystem::create_directory(dir.file("evtx"));
  writeFile(dir.file("evtx/seen.evtx"), "");
  writeFile(dir.file("evtx/a\x9b" "2J\xa0.evtx"), "");
  const std::vector<std::string> args{"list-undetected-evtx", "-q", "-t", "t.csv", "-e", "evtx"};

  const RunResult terminal = runBrenokOnTerminal(args, 80, dir.path);
  EXPECT_EQ(terminal.code, 0) << terminal.out;
  EXPECT_NE(terminal.out.find("\r\na\\x9b2J\xa0.evtx\r\n"), std::string::npos) << terminal.out;
  EXPECT_EQ(terminal.out.find('\x9b'), std::string::npos) << terminal.out;

  const RunResult redirected = runBrenok(args, dir.path);
  EXPECT_EQ(redirected.code, 0) << redirected.err;
  EXPECT_NE(redirected.out.find("\na\x9b" "2J\xa0.evtx\n"), std::string::npos) << redirected.out;
}

TEST(Terminal, TheErrorReportShowsTheRecordTextEscaped) {
  // A logoff that pairs with the logon has its timestamp parsed; the report quotes it.
  TempDir dir;
  writeFile(dir.file("t.jsonl"), logonLine("2023-05-01 12:00:00.000 +00:00", "Logon (Network)", "TgtUser") +
                                     logonLine("2023\\u001b]0;owned\\u0007", "Logoff", "User"));
  const std::vector<std::string> args{"timeline-logon", "-q", "-t", "t.jsonl", "-o", "o.csv"};
  const std::string rest = "' as yyyy-MM-dd HH:mm:ss[.fffffffff]";

  const RunResult terminal = runBrenokOnTerminal(args, 80, dir.path);
  EXPECT_EQ(terminal.code, 1);
  EXPECT_NE(terminal.out.find("Error: unhandled exception: cannot parse '2023\\x1b]0;owned\\x07" + rest),
            std::string::npos)
      << terminal.out;
  EXPECT_TRUE(holdsNoneOfTheRawControls(terminal.out)) << terminal.out;

  const RunResult redirected = runBrenok(args, dir.path);
  EXPECT_EQ(redirected.code, 1);
  EXPECT_EQ(redirected.err.rfind("Error: unhandled exception: cannot parse '2023\x1b]0;owned\x07" + rest, 0), 0u)
      << redirected.err;
}

// A working directory for ttp-summary: the lookup data and a timeline of one tagged record.
struct SummaryDir {
  TempDir dir;
  explicit SummaryDir(const std::string& computerJson) {
    writeFile(dir.file("mitre-attack.json"), readFile(fixture("attack/mitre-attack.json")));
    writeFile(dir.file("t.jsonl"), R"({"Computer":")" + computerJson + R"(","MitreTags":["T1490"]})" "\n");
  }
};

TEST(Terminal, TableCellsShowControlCharactersEscapedAndMeasureThem) {
  SummaryDir d(craftedJson);
  const std::vector<std::string> args{"ttp-summary", "-q", "-t", "t.jsonl"};

  const RunResult terminal = runBrenokOnTerminal(args, 120, d.dir.path);
  EXPECT_EQ(terminal.code, 0) << terminal.out;
  EXPECT_TRUE(holdsNoneOfTheRawControls(terminal.out)) << terminal.out;
  const std::vector<std::string> lines = tableLines(terminal.out);
  ASSERT_EQ(lines.size(), 5u) << terminal.out;
  EXPECT_EQ(lines[3], "│ " + craftedShown + " │ 14. Impact │ Inhibit System Recovery │               │ 1     │");
  for (const std::string& line : lines) EXPECT_EQ(codePoints(line), codePoints(lines[3])) << line;

  const RunResult redirected = runBrenok(args, d.dir.path);
  EXPECT_EQ(redirected.code, 0) << redirected.err;
  EXPECT_NE(redirected.out.find("\n│ " + craftedBytes + "    │ 14. Impact │"), std::string::npos) << redirected.out;
}

TEST(Terminal, ProgramColoursStayAroundEscapedCells) {
  // extract-scriptblocks writes each summary cell in the colour of the block's level.
  TempDir dir;
  writeFile(dir.file("t.jsonl"),
            R"({"Timestamp":"T1","RuleTitle":"R","Level":"high","Computer":")" + craftedJson +
                R"(","Channel":"PwSh","EventID":4104,"Details":{"ScriptBlock":"x"},)"
                R"("ExtraFieldInfo":{"MessageNumber":1,"MessageTotal":1,"Path":"p","ScriptBlockId":"id1"}})"
                "\n");
  const RunResult terminal = runBrenokOnTerminal({"extract-scriptblocks", "-q", "-t", "t.jsonl", "-o", "out"}, 120,
                                                 dir.path);
  EXPECT_EQ(terminal.code, 0) << terminal.out;
  EXPECT_NE(terminal.out.find("│ \x1b[33m" + craftedShown + " \x1b[0m│ \x1b[33mid1"), std::string::npos)
      << terminal.out;
  EXPECT_TRUE(holdsNoneOfTheRawControls(terminal.out)) << terminal.out;
}

TEST(Terminal, ColouredCellsKeepTheSeparatorsOfTheirText) {
  // A computer name and a rule title holding the table's vertical and a blank, in a row coloured
  // by its level: the text is shown whole and the frame stays straight.
  TempDir dir;
  writeFile(dir.file("t.jsonl"),
            R"({"Timestamp":"T1","RuleTitle":"Rule│ X","Level":"high","Computer":"evil│ .example","Channel":"PwSh",)"
            R"("EventID":4104,"Details":{"ScriptBlock":"x"},)"
            R"("ExtraFieldInfo":{"MessageNumber":1,"MessageTotal":1,"Path":"p","ScriptBlockId":"id1"}})"
            "\n");
  const std::vector<std::string> args{"extract-scriptblocks", "-q", "-t", "t.jsonl", "-o", "out"};

  const RunResult terminal = runBrenokOnTerminal(args, 120, dir.path);
  EXPECT_EQ(terminal.code, 0) << terminal.out;
  const std::vector<std::string> coloured = tableLines(terminal.out);
  ASSERT_EQ(coloured.size(), 5u) << terminal.out;
  EXPECT_EQ(coloured[3],
            "│ \x1b[33mT1            \x1b[0m│ \x1b[33mevil│ .example   \x1b[0m│ \x1b[33mid1       \x1b[0m│ "
            "\x1b[33mp           \x1b[0m│ \x1b[33m1/1     \x1b[0m│ \x1b[33mhigh  \x1b[0m│ "
            "\x1b[33m\"Rule│ X\"  \x1b[0m │");

  const RunResult redirected = runBrenok(args, dir.path);
  EXPECT_EQ(redirected.code, 0) << redirected.err;
  const std::vector<std::string> lines = tableLines(redirected.out, "\n");
  ASSERT_EQ(lines.size(), 7u) << redirected.out;
  EXPECT_EQ(lines[4], "│ T1        │ evil│      │ id1       │ p         │ 1/1     │ high  │ \"Rule│ X\" │");
  EXPECT_EQ(lines[5], "│           │ .example   │           │           │         │       │           │");
  for (const std::string& line : lines) EXPECT_EQ(codePoints(line), codePoints(lines[0])) << line;
}

TEST(Terminal, ACellOfManyStylesWrapsInBoundedOutput) {
  // 32,000 select-graphic-rendition sequences (384 KB) in one computer name.
  std::string computer;
  for (int k = 0; k < 32000; ++k) computer += "\\u001b[38;5;9mabc";
  SummaryDir d(computer);
  const std::vector<std::string> args{"ttp-summary", "-q", "-t", "t.jsonl"};

  const RunResult terminal = runBrenokOnTerminal(args, 80, d.dir.path);
  EXPECT_EQ(terminal.code, 0);
  EXPECT_LT(terminal.out.size(), 8u << 20);
  EXPECT_NE(terminal.out.find("│ \\x1b[38;5;9mabc\\x1 │ 14. Impact │"), std::string::npos);

  const RunResult redirected = runBrenok(args, d.dir.path);
  EXPECT_EQ(redirected.code, 0) << redirected.err;
  EXPECT_LT(redirected.out.size(), 4u << 20);
}

}  // namespace
