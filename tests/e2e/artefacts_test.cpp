// End-to-end cases of extract-scriptblocks and timeline-partition-diagnostic.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "harness.h"
#include "holds.h"

namespace {

// Outputs go through maskElapsed before they are compared with this, since the real figures change
// from run to run.
const std::string footer = "Elapsed time: H hours, M minutes, S seconds\n\n";

// ---- extract-scriptblocks ----

const std::string noBlock =
    "No malicious powershell script block were found. There are either no malicious powershell script block or you "
    "need to change the level.\n";
const std::string summaryHeader = "Creation Time,Computer Name,Script ID,Script Name,Records,Level,Alerts\r\n";
const std::string levelRefused =
    "You must specify a minimum level of critical, high, medium, low or informational. (default: low)\n\n";

// totalLines is what the command prints, which is one more than the number of records when the
// text ends in a line feed: four records made by lines() are reported as 5.
std::string extractStart(int totalLines, const std::string& level = "low") {
  return "Started the Extract ScriptBlock command.\nThis command will extract PowerShell Script Block.\n\n"
         "Counting total lines. Please wait.\nTotal lines: " + std::to_string(totalLines) + "\n\n" +
         "Extracting PowerShell ScriptBlocks with a minimal alert level of " + level + ". Please wait.\n\n";
}

// One event 4104 as the scanner writes it; `text` is the ScriptBlock as JSON text content.
struct Piece {
  // Like text, the other strings are pasted into the JSON without escaping, so a caller has to
  // write a backslash or a quote in its JSON form.
  std::string id;
  // The part that has number equal to total is the one that finishes a block, whether or not the
  // earlier parts have arrived.
  int number;
  int total;
  std::string text;
  // The defaults let a case name just the members it is about; most expected file names and rows
  // below are built on T1, WS01 and high.
  std::string timestamp = "T1";
  std::string computer = "WS01";
  std::string level = "high";
};

std::string piece(const Piece& p) {
  return R"({"Timestamp":")" + p.timestamp + R"(","RuleTitle":"R","Level":")" + p.level + R"(","Computer":")" +
         p.computer + R"(","Channel":"PwSh","EventID":4104,"Details":{"ScriptBlock":")" + p.text +
         R"("},"ExtraFieldInfo":{"MessageNumber":)" + std::to_string(p.number) + ",\"MessageTotal\":" +
         std::to_string(p.total) + R"(,"Path":"p","ScriptBlockId":")" + p.id + "\"}}";
}

// Holds nothing but an EventID that neither command wants, so both must drop it before they ask
// for another key. Placed last, it also keeps the end of the timeline from finishing a block that
// a case wants left open.
const std::string other = R"({"EventID":1})";

std::string lines(const std::vector<std::string>& records, bool finalLineFeed = true) {
  std::string text;
  for (const auto& r : records) text += r + "\n";
  // Without the final line feed there must be at least one record, since pop_back needs a
  // character to remove.
  if (!finalLineFeed) text.pop_back();
  return text;
}

// Every file in a directory (not below it), by name.
std::map<std::string, std::string> filesIn(const std::string& dir) {
  std::map<std::string, std::string> files;
  // A missing directory gives the same empty map as an empty one; a test that has to tell them
  // apart also needs pathExists.
  if (!pathExists(dir)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // Anything but a regular file is kept as "<dir>", so that an unexpected subdirectory shows up
    // in a comparison instead of being skipped.
    files[entry.path().filename().string()] = entry.is_regular_file() ? readFile(entry.path().string()) : "<dir>";
  }
  return files;
}

TEST(ExtractScriptblocks, ReassemblesUnescapesAndSummarises) {
  TempDir dir;
  const std::string id = "0a1b2c3d-0000-4000-8000-000000000001";
  // Builds its own record instead of using piece(), since this test needs a rule title with a
  // blank and a Windows path, which show how the table and the CSV treat them.
  auto line = [&](int k, const std::string& ts, const std::string& text) {
    return R"({"EventID":4104,"Level":"high","Computer":"WS01","RuleTitle":"PwSh Scriptblock","Timestamp":")" + ts +
           R"(","Details":{"ScriptBlock":")" + text + R"("},"ExtraFieldInfo":{"ScriptBlockId":")" + id +
           R"(","MessageNumber":)" + std::to_string(k) + R"(,"MessageTotal":3,"Path":"C:\\s.ps1"}})";
  };
  // Two layers of escaping are at work. The JSON text \\r decodes to a backslash and an r, which
  // the command then turns into a real carriage return; \\\" decodes to a backslash and a quote
  // and ends as a plain quote. The three parts thus join to A, CR, LF, B, tab, C and a quoted D.
  writeFile(dir.file("t.jsonl"), lines({line(1, "2023-05-06 07:08:07.000 +09:00", R"(A\\r\\nB)"),
                                        line(2, "2023-05-06 07:08:08.000 +09:00", R"(\\tC)"),
                                        line(3, "2023-05-06 07:08:09.123 +09:00", R"(\\\"D\\\")"), other}));
  RunResult r = runBrenok({"extract-scriptblocks", "-q", "-t", "t.jsonl", "-o", "out"}, dir.path);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  // Wrapping a cell can drop the blank at which words meet: the date and the time run together as
  // 2023-05-0 and 607:08:0. The summary file keeps the text whole.
  const std::string table =
      "┌───────────┬───────────┬────────────┬───────────┬─────────┬───────┬───────────┐\n"
      "│ Creation  │ Computer  │ Script ID  │ Script    │ Records │ Level │ Alerts    │\n"
      "│ Time      │ Name      │            │ Name      │         │       │           │\n"
      "├───────────┼───────────┼────────────┼───────────┼─────────┼───────┼───────────┤\n"
      "│ 2023-05-0 │ WS01      │ 0a1b2c3d-0 │ C:\\s.ps1  │ 3/3     │ high  │ \"PwShScr  │\n"
      "│ 607:08:0  │           │ 000-4000-8 │           │         │       │ iptblock\" │\n"
      "│ 7.000     │           │ 000-000000 │           │         │       │           │\n"
      "│ +09:00    │           │ 000001     │           │         │       │           │\n"
      "└───────────┴───────────┴────────────┴───────────┴─────────┴───────┴───────────┘\n";
  // The 187 bytes are the header of 72 and the one row of 115, each counted with its CR and LF.
  EXPECT_EQ(maskElapsed(r.out), extractStart(5) + "The directory 'out' does not exist so will be created.\n\n\n" +
                                    table + "\nThe extracted PowerShell ScriptBlock is saved in the directory: out\n" +
                                    "Saved summary file: out/summary.csv (187 Bytes)\n\n" + footer);
  // The name takes its time from the part that finished the block, 07:08:09.123, whereas the
  // summary row shows the time of the first part, 07:08:07.000. Blanks and colons become
  // underscores.
  const std::string script = "WS01-2023-05-06_07_08_09.123_+09_00-" + id + ".txt";
  // The alert title is put in quotes as part of the cell, and CSV quoting then doubles these and
  // adds its own pair, which makes three on each side.
  EXPECT_EQ(filesIn(dir.file("out")),
            (std::map<std::string, std::string>{
                {script, "A\r\nB\tC\"D\""},
                {"summary.csv", summaryHeader + "2023-05-06 07:08:07.000 +09:00,WS01," + id +
                                    ",C:\\s.ps1,3/3,high,\"\"\"PwSh Scriptblock\"\"\"\r\n"}}));

  // A second run rewrites the same files with the same bytes, and says nothing about the directory.
  auto first = filesIn(dir.file("out"));
  RunResult again = runBrenok({"extract-scriptblocks", "-q", "-t", "t.jsonl", "-o", "out"}, dir.path);
  EXPECT_EQ(again.code, 0);
  // The notice depends on the directory being absent, so it must be gone now that the first run
  // has made it.
  EXPECT_EQ(again.out.find("does not exist"), std::string::npos);
  EXPECT_EQ(filesIn(dir.file("out")), first);
}

TEST(ExtractScriptblocks, ReassemblyOfPartsInAnyOrder) {
  using Files = std::map<std::string, std::string>;
  struct Case {
    const char* name;
    std::string timeline;
    Files scripts;                // every file but summary.csv
    std::string summaryRows;      // empty: no summary.csv
  };
  auto row = [](const std::string& ts, const std::string& computer, const std::string& id, const std::string& records,
                const std::string& level = "high") {
    return ts + "," + computer + "," + id + ",p," + records + "," + level + ",\"\"\"R\"\"\"\r\n";
  };
  const Case cases[] = {
      {"1 2 3", lines({piece({"A", 1, 3, "one"}), piece({"A", 2, 3, "two"}), piece({"A", 3, 3, "three", "T3"}), other}),
       {{"WS01-T3-A.txt", "onetwothree"}}, row("T1", "WS01", "A", "3/3")},
      // Put together by number, and named after the line that completes the block.
      {"3 1 2", lines({piece({"A", 3, 3, "three", "T3"}), piece({"A", 1, 3, "one"}), piece({"A", 2, 3, "two", "T2"}), other}),
       {{"WS01-T2-A.txt", "onetwothree"}}, row("T3", "WS01", "A", "3/3")},
      {"2 1 3", lines({piece({"A", 2, 3, "two", "T2"}), piece({"A", 1, 3, "one"}), piece({"A", 3, 3, "three", "T3"}), other}),
       {{"WS01-T3-A.txt", "onetwothree"}}, row("T2", "WS01", "A", "3/3")},
      // Written at the end of the timeline, after the finished blocks, named after its last line.
      {"1 3 and no 2",
       lines({piece({"A", 1, 3, "one"}), piece({"A", 3, 3, "three", "T3"}), piece({"B", 1, 1, "b", "T4"}), other}),
       {{"WS01-T3-A.txt", "onethree"}, {"WS01-T4-B.txt", "b"}},
       row("T4", "WS01", "B", "1/1") + row("T1", "WS01", "A", "2/3")},
      {"a repeated number",
       lines({piece({"A", 1, 3, "one"}), piece({"A", 2, 3, "two"}), piece({"A", 2, 3, "TWO"}),
              piece({"A", 3, 3, "three"}), piece({"A", 3, 3, "three", "T9", "WS09"}), other}),
       {{"WS01-T1-A.txt", "onetwothree"}}, row("T1", "WS01", "A", "3/3")},
      {"one text under two numbers", lines({piece({"B", 1, 2, "same"}), piece({"B", 2, 2, "same"}), other}),
       {{"WS01-T1-B.txt", "samesame"}}, row("T1", "WS01", "B", "2/2")},
      {"two ids that share a name",
       lines({piece({"a/b", 1, 1, "x"}), piece({"a_b", 1, 1, "y"}), piece({"a\\\\b", 1, 1, "z"}), other}),
       {{"WS01-T1-a_b.txt", "x"}, {"WS01-T1-a_b-2.txt", "y"}, {"WS01-T1-a_b-3.txt", "z"}},
       row("T1", "WS01", "a/b", "1/1") + row("T1", "WS01", "a_b", "1/1") + row("T1", "WS01", "a\\b", "1/1")},
      {"numbers outside the total",
       lines({piece({"A", 0, 2, "zero"}), piece({"A", 5, 2, "five"}), piece({"A", -1, 2, "minus"}),
              piece({"A", 2, 2, "two"}), piece({"A", 1, 2, "one", "T5"}), other}),
       {{"WS01-T5-A.txt", "minuszeroonetwofive"}}, row("T1", "WS01", "A", "5/2")},
      {"a total of 0 needs no part", lines({piece({"A", 0, 0, "x"}), piece({"A", 0, 0, "y", "T2"}), other}),
       {{"WS01-T1-A.txt", "x"}}, row("T1", "WS01", "A", "1/0")},
      // Finished by its first two parts (total 2); a third part (total 3) begins the block anew.
      {"a total that changes",
       lines({piece({"A", 1, 3, "one"}), piece({"A", 2, 2, "two"}), piece({"A", 3, 3, "three"}), other}),
       {{"WS01-T1-A.txt", "onetwo"}, {"WS01-T1-A-2.txt", "three"}},
       row("T1", "WS01", "A", "2/2") + row("T1", "WS01", "A", "1/3")},
      {"interleaved blocks, summarised in the order they finish",
       lines({piece({"A", 1, 3, "a1", "T1", "WS01", "med"}), piece({"B", 1, 2, "b1", "T2"}),
              piece({"A", 2, 3, "a2", "T3", "WS01", "crit"}), piece({"B", 2, 2, "b2", "T4"}),
              piece({"A", 3, 3, "a3", "T5", "WS01", "low"}), other}),
       {{"WS01-T4-B.txt", "b1b2"}, {"WS01-T5-A.txt", "a1a2a3"}},
       row("T2", "WS01", "B", "2/2") + row("T1", "WS01", "A", "3/3", "crit")},
      {"blocks never finished, in the order they came",
       lines({piece({"A", 1, 2, "a"}), piece({"B", 1, 3, "b1", "T2"}), piece({"C", 1, 1, "c", "T3"}),
              piece({"B", 2, 3, "b2", "T4"})}, false),
       {{"WS01-T1-A.txt", "a"}, {"WS01-T4-B.txt", "b1b2"}, {"WS01-T3-C.txt", "c"}},
       row("T3", "WS01", "C", "1/1") + row("T1", "WS01", "A", "1/2") + row("T2", "WS01", "B", "2/3")},
      // The end of the timeline finishes the block of its last line, with or without a final line feed.
      {"last line, line feed", lines({piece({"A", 1, 2, "one"})}), {{"WS01-T1-A.txt", "one"}},
       row("T1", "WS01", "A", "1/2")},
      {"last line, no line feed", lines({piece({"A", 1, 2, "one"})}, false), {{"WS01-T1-A.txt", "one"}},
       row("T1", "WS01", "A", "1/2")},
      // Finished again by the end of the timeline: the row is renewed in its place, the script kept.
      {"finished again on the last line by a repeated part",
       lines({piece({"A", 1, 2, "one"}), piece({"A", 2, 2, "two"}), piece({"B", 2, 2, "b"}),
              piece({"A", 1, 2, "one", "T7", "WS01", "crit"})}, false),
       {{"WS01-T1-A.txt", "onetwo"}, {"WS01-T1-B.txt", "b"}},
       row("T1", "WS01", "A", "2/2", "crit") + row("T1", "WS01", "B", "1/2")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir.file("t.jsonl"), c.timeline);
    RunResult r = runBrenok({"extract-scriptblocks", "-q", "-t", dir.file("t.jsonl"), "-o", dir.file("out")});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    Files files = filesIn(dir.file("out"));
    std::string summary = files.count("summary.csv") ? files["summary.csv"] : "";
    files.erase("summary.csv");
    EXPECT_EQ(files, c.scripts);
    EXPECT_EQ(summary, c.summaryRows.empty() ? "" : summaryHeader + c.summaryRows);
    EXPECT_EQ(r.out.find(noBlock) != std::string::npos, c.summaryRows.empty());
  }
}

TEST(ExtractScriptblocks, LongNamesThatShortenAlikeGetFilesOfTheirOwn) {
  // Two ids too long for a file name whose safe forms are one: the second file gets "-2" within the
  // length limit.
  TempDir dir;
  const std::string longId(300, 'i');
  writeFile(dir.file("t.jsonl"), lines({piece({longId + "/x", 1, 1, "first"}), piece({longId + "_x", 1, 1, "second"})}));
  RunResult r = runBrenok({"extract-scriptblocks", "-q", "-t", "t.jsonl", "-o", "out"}, dir.path);
  EXPECT_EQ(r.code, 0) << r.err;
  std::map<std::string, std::string> files = filesIn(dir.file("out"));
  files.erase("summary.csv");
  ASSERT_EQ(files.size(), 2u);
  std::map<std::string, std::string> byText;
  for (const auto& [name, text] : files) byText[text] = name;
  const std::string first = byText["first"];
  const std::string second = byText["second"];
  EXPECT_EQ(first.size(), 255u);
  EXPECT_EQ(second.size(), 255u);
  EXPECT_EQ(second.substr(0, 200), first.substr(0, 200));
  EXPECT_TRUE(second.ends_with("-2.txt")) << second;
}

TEST(ExtractScriptblocks, ABlockFinishedOverAndOverCostsNoMoreEachTime) {
  // Every line is the block's one part again, with a new rule title: the row is built once, with
  // every title, well before the limit that timeout sets.
  TempDir dir;
  std::string content;
  std::string titles;
  for (int i = 0; i < 64000; ++i) {
    std::string line = piece({"A", 1, 1, "x"});
    const std::string title = "Rule " + std::to_string(i);
    line.replace(line.find("\"RuleTitle\":\"R\""), 15, "\"RuleTitle\":\"" + title + "\"");
    content += line + "\n";
    titles += (i == 0 ? "\"\"" : ", \"\"") + title + "\"\"";
  }
  writeFile(dir.file("t.jsonl"), content);
  RunResult r = runBrenokUnder({"timeout", "-s", "KILL", "20"}, {"extract-scriptblocks", "-q", "-t", "t.jsonl", "-o", "out"},
                               dir.path);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(filesIn(dir.file("out")),
            (std::map<std::string, std::string>{{"WS01-T1-A.txt", "x"},
                                                {"summary.csv", summaryHeader + "T1,WS01,A,p,1/1,high,\"" + titles + "\"\r\n"}}));
}

TEST(ExtractScriptblocks, RecordTextsNeverLeaveTheOutputDirectory) {
  TempDir dir;
  writeFile(dir.file("t.jsonl"),
            lines({piece({"..\\\\..\\\\a", 1, 1, "x", "2023/01/01 10:00", "..\\\\x"}),
                   piece({"../../b", 1, 1, "y", "..", "../.."}), piece({"c", 1, 1, "z", "t", "summary.csv\\u0000"})}));
  RunResult r = runBrenok({"extract-scriptblocks", "-q", "-t", "t.jsonl", "-o", "out"}, dir.path);
  EXPECT_EQ(r.code, 0) << r.err;
  std::map<std::string, std::string> files = filesIn(dir.file("out"));
  files.erase("summary.csv");
  // The third computer name is summary.csv followed by a zero byte. Had that byte reached the
  // system call, the name would have ended there and the script would have landed in summary.csv.
  EXPECT_EQ(files, (std::map<std::string, std::string>{{".._x-2023_01_01_10_00-.._.._a.txt", "x"},
                                                       {".._..-..-.._.._b.txt", "y"},
                                                       {"summary.csv_-t-c.txt", "z"}}));
  EXPECT_EQ(filesIn(dir.path).size(), 2u);  // t.jsonl and out
}

TEST(ExtractScriptblocks, RefusedOptions) {
  TempDir dir;
  writeFile(dir.file("t.jsonl"), lines({piece({"A", 1, 1, "x"})}));
  // "High" differs from an accepted level only in its capital letter, so level names have to match
  // exactly.
  RunResult level = runBrenok({"extract-scriptblocks", "-q", "-l", "High", "-t", "t.jsonl"}, dir.path);
  EXPECT_EQ(level.code, 1);
  // The message is the entire output: the refusal comes before the start text and before any line
  // is counted.
  EXPECT_EQ(level.out, levelRefused);
  RunResult empty = runBrenok({"extract-scriptblocks", "-q", "-o", "", "-t", "t.jsonl"}, dir.path);
  EXPECT_EQ(empty.code, 1);
  EXPECT_EQ(empty.out, "Please specify an output directory.\n\n");
  // Just t.jsonl is left. The first run gave no -o, so this also shows that the default directory
  // is not made for a refused run.
  EXPECT_EQ(filesIn(dir.path).size(), 1u);
}

// The summary would be 102 bytes, a header of 72 and a row of 30, and so just passes the limit of
// 100. The run must notice the failed write, skip both the table and the "Saved" line, and leave
// no partial summary.csv behind, while the finished script stays.
TEST(ExtractScriptblocks, ASummaryThatCannotBeCompletedIsNotReported) {
  TempDir dir;
  writeFile(dir.file("t.jsonl"), lines({piece({"A", 1, 1, "x"})}));
  // Room for the one-byte script, not for the summary.
  RunResult r = runBrenokUnder({"prlimit", "--fsize=100"}, {"extract-scriptblocks", "-q", "-t", "t.jsonl", "-o", "out"},
                               dir.path);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "Error: unhandled exception: cannot write: out/summary.csv [IOError]\n");
  EXPECT_EQ(r.out.find("Saved"), std::string::npos);
  EXPECT_EQ(r.out.find("┌"), std::string::npos);
  EXPECT_EQ(filesIn(dir.file("out")), (std::map<std::string, std::string>{{"WS01-T1-A.txt", "x"}}));
}

TEST(ExtractScriptblocks, NoOutputFileIsTheTimeline) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("out"));
  const std::string content = lines({piece({"A", 1, 1, "x"}), piece({"B", 1, 1, "y"})});
  struct Case {
    std::string timeline;  // inside out, named as one of the files the run writes
    bool scriptWritten;    // the script of block A comes before the refusal
  } cases[] = {{"out/summary.csv", false}, {"out/WS01-T1-B.txt", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeline);
    writeFile(dir.file(c.timeline), content);
    RunResult r = runBrenok({"extract-scriptblocks", "-q", "-t", c.timeline, "-o", "out"}, dir.path);
    EXPECT_EQ(r.code, 1);
    // Once, at the end.
    const std::string refusal = "The output file '" + c.timeline + "' is the input file '" + c.timeline +
                                "'. Please specify a different output file path.\n";
    EXPECT_EQ(r.out.find(refusal), r.out.size() - refusal.size()) << r.out;
    EXPECT_EQ(readFile(dir.file(c.timeline)), content);
    EXPECT_EQ(pathExists(dir.file("out/WS01-T1-A.txt")), c.scriptWritten);
    std::filesystem::remove(dir.file(c.timeline));
  }
}

TEST(ExtractScriptblocks, ARefusalDuringALargePassEndsTheRunAtOnce) {
  // The timeline lies in the output directory under the name of its first block's script, and is
  // large enough for the workers to run ahead of the refusal, which comes with the second block,
  // and park at a full queue (two CPUs, so six chunks in flight of the forty). The run ends with
  // the refusal and its exit code, well before the limit that timeout sets.
  TempDir dir;
  std::filesystem::create_directory(dir.file("out"));
  const std::string filler = R"({"EventID":1,"Level":"low","Details":{"Text":")" + std::string(60, 'f') + "\"}}\n";
  std::string content = piece({"B", 1, 1, "x"}) + "\n";
  for (int i = 0; i < 50000; ++i) content += filler;
  content += piece({"C", 1, 1, "y"}) + "\n";
  for (int i = 0; i < 400000; ++i) content += filler;
  const std::string timeline = "out/WS01-T1-B.txt";
  writeFile(dir.file(timeline), content);
  const RunResult r = runBrenokUnder({"timeout", "-s", "KILL", "30", "taskset", "-c", "0,1"},
                                     {"extract-scriptblocks", "-q", "-t", timeline, "-o", "out"}, dir.path);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "");
  const std::string refusal = "The output file '" + timeline + "' is the input file '" + timeline +
                              "'. Please specify a different output file path.\n";
  EXPECT_EQ(r.out.find(refusal), r.out.size() - refusal.size()) << r.out.substr(0, 2000);
  EXPECT_EQ(readFile(dir.file(timeline)), content);
  EXPECT_EQ(directoryEntries(dir.file("out")), std::vector<std::string>{"WS01-T1-B.txt"});
}

TEST(ExtractScriptblocks, AnythingButARegularFilePlantedAtANameIsRefused) {
  // A link in the output directory named as the summary or as a script could lead to any file
  // its user may write; a FIFO would hold the run for ever, and a socket or a device is no file
  // to save a script in: the run ends at once with the open failure, and what stands there stays.
  // (timeout ends a run that would wait.)
  for (const NotRegular kind : {NotRegular::SymbolicLink, NotRegular::Fifo, NotRegular::Socket, NotRegular::Device,
                                NotRegular::Directory}) {
    for (const std::string name : {"summary.csv", "WS01-T1-A.txt"}) {
      SCOPED_TRACE(nameOf(kind) + " at " + name);
      TempDir dir;
      std::filesystem::create_directory(dir.file("out"));
      const std::string victim = writeFile(dir.file("out/victim.txt"), "keep");
      const std::string problem = makeNotRegular(kind, dir.file("out/" + name));
      if (!problem.empty()) {
        std::cout << "skipped: " << problem << "\n";
        continue;
      }
      const auto type = std::filesystem::symlink_status(dir.file("out/" + name)).type();
      writeFile(dir.file("t.jsonl"), lines({piece({"A", 1, 1, "x"})}));
      RunResult r = runBrenokUnder({"timeout", "-s", "KILL", "20"}, {"extract-scriptblocks", "-q", "-t", "t.jsonl", "-o", "out"},
                                   dir.path);
      EXPECT_EQ(r.code, 1);
      const std::string reason = kind == NotRegular::SymbolicLink ? "it is a symbolic link" : "it is not a regular file";
      EXPECT_EQ(r.err, "Error: unhandled exception: cannot open: out/" + name + ": " + reason + " [IOError]\n");
      EXPECT_EQ(readFile(victim), "keep");
      EXPECT_EQ(std::filesystem::symlink_status(dir.file("out/" + name)).type(), type);
    }
  }
}

TEST(ExtractScriptblocks, IdsTooLongForAFileNameGetAShortenedNameEach) {
  // A name longer than a file name may be keeps its start and gets a hash of the whole name; the
  // run writes every script and its summary.
  TempDir dir;
  const std::string longId = std::string(5000, 'i');
  writeFile(dir.file("t.jsonl"), lines({piece({longId, 1, 1, "x"}), piece({longId + "2", 1, 1, "y"})}));
  RunResult r = runBrenok({"extract-scriptblocks", "-q", "-t", "t.jsonl", "-o", "out"}, dir.path);
  EXPECT_EQ(r.code, 0) << r.err;
  const std::map<std::string, std::string> files = filesIn(dir.file("out"));
  ASSERT_EQ(files.size(), 3u);
  std::vector<std::string> scripts;
  for (const auto& [name, content] : files) {
    if (name == "summary.csv") continue;
    EXPECT_EQ(name.size(), 255u);
    EXPECT_TRUE(name.starts_with("WS01-T1-iii") && name.ends_with(".txt")) << name;
    scripts.push_back(content);
  }
  EXPECT_EQ(scripts.size(), 2u);
  EXPECT_NE(files.at("summary.csv").find(longId + "2,"), std::string::npos);
}

TEST(ExtractScriptblocks, LevelsDirectoriesAndDefaults) {
  TempDir dir;
  writeFile(dir.file("t.jsonl"), lines({piece({"A", 1, 1, "x", "T1", "WS01", "med"}),
                                        piece({"B", 1, 1, "y", "T1", "WS01", "info"})}));
  // Records carry short level names and the option takes long ones; med ranks below high, so both
  // blocks are filtered out.
  RunResult high = runBrenok({"extract-scriptblocks", "-q", "-l", "high", "-t", "t.jsonl"}, dir.path);
  EXPECT_EQ(high.code, 0);
  EXPECT_EQ(maskElapsed(high.out), extractStart(3, "high") +
                                       "The directory 'scriptblock-logs' does not exist so will be created.\n\n\n" +
                                       noBlock + "\n" + footer);
  // The default directory is made before it is known whether any block passes, so it stays behind
  // empty, without a summary.csv.
  EXPECT_TRUE(filesIn(dir.file("scriptblock-logs")).empty());

  // Only a exists beforehand, so the command has to make b and then c inside it.
  std::filesystem::create_directory(dir.file("a"));
  RunResult deep = runBrenok({"extract-scriptblocks", "-q", "-l", "informational", "-o", "a/b/c", "-t", "t.jsonl"},
                             dir.path);
  EXPECT_EQ(deep.code, 0);
  EXPECT_NE(deep.out.find("\n\nThe directory 'a/b/c' does not exist so will be created.\n\n\n┌"), std::string::npos);
  // informational is the lowest level and lets both med and info through; the rows follow the
  // order in which the blocks finished.
  EXPECT_EQ(readFile(dir.file("a/b/c/summary.csv")),
            summaryHeader + "T1,WS01,A,p,1/1,med,\"\"\"R\"\"\"\r\n" + "T1,WS01,B,p,1/1,info,\"\"\"R\"\"\"\r\n");
}

TEST(ExtractScriptblocks, FailuresKeepTheScriptsWrittenBefore) {
  struct Case {
    const char* name;
    std::string timeline;
    std::string blocker;  // a directory made in the way of an output file, which is not a regular file
    std::string error;
  } cases[] = {
      {"a line that is not JSON", lines({piece({"A", 1, 1, "x"}), "", piece({"B", 1, 1, "y"})}), "",
       "[JsonParsingError]\n"},
      {"no EventID", lines({piece({"A", 1, 1, "x"}), R"({"Level":"high"})"}), "", "key not found: EventID [KeyError]\n"},
      {"Details not an object",
       lines({piece({"A", 1, 1, "x"}), R"({"EventID":4104,"Level":"high","Timestamp":"t","Computer":"c",)"
                                       R"("RuleTitle":"r","Details":"text"})"}),
       "", "not an object: ScriptBlock [JsonKindError]\n"},
      {"a script that cannot be created", lines({piece({"A", 1, 1, "x"}), piece({"B", 1, 1, "y"})}), "WS01-T1-B.txt",
       "cannot open: out/WS01-T1-B.txt: it is not a regular file [IOError]\n"},
      // The script fails before the bad line is read, so its failure is the one reported.
      {"a script that cannot be created, then a bad line",
       lines({piece({"A", 1, 1, "x"}), piece({"B", 1, 1, "y"}), piece({"C", 1, 1, "z"}), ""}), "WS01-T1-B.txt",
       "cannot open: out/WS01-T1-B.txt: it is not a regular file [IOError]\n"},
      {"a summary that cannot be created", lines({piece({"A", 1, 1, "x"})}), "summary.csv",
       "cannot open: out/summary.csv: it is not a regular file [IOError]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir.file("t.jsonl"), c.timeline);
    std::filesystem::create_directory(dir.file("out"));
    if (!c.blocker.empty()) std::filesystem::create_directory(dir.file("out/" + c.blocker));
    RunResult r = runBrenok({"extract-scriptblocks", "-q", "-t", "t.jsonl", "-o", "out"}, dir.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.starts_with("Error: unhandled exception: ")) << r.err;
    EXPECT_TRUE(r.err.ends_with(c.error)) << r.err;
    EXPECT_EQ(r.out.find("┌"), std::string::npos);
    EXPECT_EQ(r.out.find("Saved"), std::string::npos);
    EXPECT_EQ(readFile(dir.file("out/WS01-T1-A.txt")), "x");
    EXPECT_FALSE(pathExists(dir.file("out/WS01-T1-C.txt")));
    EXPECT_EQ(pathExists(dir.file("out/summary.csv")), c.blocker == "summary.csv");
  }
}

// ---- timeline-partition-diagnostic ----

const std::string partitionHeader = "Timestamp,Computer,Manufacturer,Model,Revision,SerialNumber,VSN0,VSN1,VSN2,VSN3\r\n";

// Unlike extractStart, this has an empty line between the counting message and the total. The
// total again counts one more than the records.
std::string partitionStart(int totalLines) {
  return "Started the Timeline partition diagnostic command\n"
         "This command will create a CSV timeline of partition diagnostic.\n\n"
         "Counting total lines. Please wait.\n\nTotal lines: " + std::to_string(totalLines) + "\n\n";
}

// Counts hexadecimal digits, not bytes, so two of them fill one byte.
std::string zeros(size_t n) { return std::string(n, '0'); }
// The serial number is the last eight digits of each of these texts. It starts after 6 + 12 + 126
// = 144 digits here, which is byte 72; after 134 digits, byte 67, in fat32; and after 200 digits,
// byte 100, in exfat. The filler lengths must stay as they are, or the number is no longer where
// the command reads it.
const std::string ntfs = "EB5290" "4E5446532020" + zeros(126) + "0D0C0B0A";
const std::string fat32 = "EB5890" "4D53444F5335" + zeros(116) + "11223344";
// The four bytes are stored lowest first and shown the other way round: A1B2C3D4 is expected as
// D4C3B2A1.
const std::string exfat = "EB7690" "455846415420" + zeros(182) + "A1B2C3D4";

// model and extra are pasted in as JSON text. A quote in model has to arrive escaped, while extra
// must be a complete JSON value, which lets a case pass an array where an object belongs.
std::string partitionEvent(const std::string& model, const std::string& extra,
                           const std::string& channel = "MS-Win-Partition/Diagnostic") {
  return R"({"Timestamp":"T1","Computer":"PC1","Channel":")" + channel + R"(","EventID":1006,)" +
         R"("Details":{"Manufacturer":"ACME","Model":")" + model + R"(","Revision":"1.0","SerialNumber":"SN1"},)" +
         R"("ExtraFieldInfo":)" + extra + "}";
}

// Vbr1 starts like ntfs but stops after 17 digits, far short of the serial number at digit 144,
// and must give n/a without disturbing its neighbours.
const std::string threeSystems = R"({"PartitionStyle":0,"Vbr0":")" + ntfs + R"(","Vbr1":"EB52904E544653202","Vbr2":")" +
                                  fat32 + R"(","Vbr3":")" + exfat + "\"}";

TEST(TimelinePartitionDiagnostic, WritesTheCsvOrPrintsTheTable) {
  TempDir dir;
  // Of four records two become rows. The first is another event, and the last has its channel in
  // lower case, which does not match. The GPT record holds a valid Vbr0, but with PartitionStyle 1
  // all four serial cells are n/a.
  writeFile(dir.file("t.jsonl"),
            lines({other, partitionEvent("Disk, 1TB", threeSystems),
                   partitionEvent("GPT \\\"disk\\\"", R"({"PartitionStyle":1,"Vbr0":")" + ntfs + "\"}"),
                   partitionEvent("x", "{}", "ms-win-partition/diagnostic")}));
  const std::string csv = partitionHeader + "T1,PC1,ACME,\"Disk, 1TB\",1.0,SN1,0A0B0C0D,n/a,44332211,D4C3B2A1\r\n" +
                          "T1,PC1,ACME,\"GPT \"\"disk\"\"\",1.0,SN1,n/a,n/a,n/a,n/a\r\n";
  writeFile(dir.file("p.csv"), "an older, longer file that the run replaces whole");
  RunResult r = runBrenok({"timeline-partition-diagnostic", "-q", "-t", "t.jsonl", "-o", "p.csv"}, dir.path);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readFile(dir.file("p.csv")), csv);
  EXPECT_EQ(maskElapsed(r.out), partitionStart(5) + "\nSaved results to p.csv (" + std::to_string(csv.size()) +
                                    " Bytes)\n\n" + footer);

  // Without -o the same rows go to the terminal as a table, and the "Saved" line is left out.
  RunResult table = runBrenok({"timeline-partition-diagnostic", "-q", "-t", "t.jsonl"}, dir.path);
  EXPECT_EQ(table.code, 0);
  // Cells are shown as they are: no CSV quoting.
  const std::string expected =
      "┌───────┬───────┬───────┬───────┬───────┬───────┬───────┬──────┬───────┬───────┐\n"
      "│ Times │ Compu │ Manuf │ Model │ Revis │ Seria │ VSN0  │ VSN1 │ VSN2  │ VSN3  │\n"
      "│ tamp  │ ter   │ actur │       │ ion   │ lNumb │       │      │       │       │\n"
      "│       │       │ er    │       │       │ er    │       │      │       │       │\n"
      "├───────┼───────┼───────┼───────┼───────┼───────┼───────┼──────┼───────┼───────┤\n"
      "│ T1    │ PC1   │ ACME  │ Disk, │ 1.0   │ SN1   │ 0A0B0 │ n/a  │ 44332 │ D4C3B │\n"
      "│       │       │       │ 1TB   │       │       │ C0D   │      │ 211   │ 2A1   │\n"
      "├───────┼───────┼───────┼───────┼───────┼───────┼───────┼──────┼───────┼───────┤\n"
      "│ T1    │ PC1   │ ACME  │ GPT\"  │ 1.0   │ SN1   │ n/a   │ n/a  │ n/a   │ n/a   │\n"
      "│       │       │       │ disk\" │       │       │       │      │       │       │\n"
      "└───────┴───────┴───────┴───────┴───────┴───────┴───────┴──────┴───────┴───────┘\n";
  EXPECT_EQ(maskElapsed(table.out), partitionStart(5) + "\n" + expected + "\n" + footer);
}

TEST(ArtefactCsvFiles, HostileTextsKeepEveryRowsFieldCount) {
  TempDir dir;
  // The escapes stay as JSON in this raw string, so the quotes, CR and LF first appear when the
  // command decodes the record.
  const std::string hostile = R"(a,b \"c\"\rd\ne)";  // comma, quotes, bare CR, LF
  // One timeline serves both commands, as each passes over the events of the other. The hostile
  // text is used for a model, a timestamp and a computer name.
  writeFile(dir.file("t.jsonl"),
            lines({partitionEvent(hostile, threeSystems), piece({"A", 1, 1, "x", hostile, hostile}),
                   piece({"B", 1, 1, "y", "t", "WS01", "crit"})}));
  RunResult partitions = runBrenok({"timeline-partition-diagnostic", "-q", "-t", "t.jsonl", "-o", "p.csv"}, dir.path);
  ASSERT_EQ(partitions.code, 0) << partitions.err;
  // One count per CSV record, header first. An unquoted comma would raise a count, and an unquoted
  // line break would split a row in two.
  EXPECT_THAT(csvFieldCounts(dir.file("p.csv")), testing::ElementsAre(10u, 10u));
  RunResult scripts = runBrenok({"extract-scriptblocks", "-q", "-t", "t.jsonl", "-o", "out"}, dir.path);
  ASSERT_EQ(scripts.code, 0) << scripts.err;
  EXPECT_THAT(csvFieldCounts(dir.file("out/summary.csv")), testing::ElementsAre(7u, 7u, 7u));
}

// Having no matching event is not a failure: the file is still written, and its 81 bytes are the
// header with CR and LF. extract-scriptblocks, by contrast, writes no summary when it has no rows.
TEST(TimelinePartitionDiagnostic, NoEventGivesTheHeaderAlone) {
  TempDir dir;
  writeFile(dir.file("t.jsonl"), lines({other}));
  RunResult r = runBrenok({"timeline-partition-diagnostic", "-q", "-t", "t.jsonl", "-o", "p.csv"}, dir.path);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(readFile(dir.file("p.csv")), partitionHeader);
  EXPECT_EQ(maskElapsed(r.out), partitionStart(2) + "\nSaved results to p.csv (81 Bytes)\n\n" + footer);
}

// The cases follow the order in which keys are asked for: EventID, Channel, the members of
// Details, then ExtraFieldInfo and its PartitionStyle. Each line is complete up to the key that
// its error names.
TEST(TimelinePartitionDiagnostic, TheFirstBadLineEndsTheRunBeforeAnyFile) {
  struct Case {
    std::string line;
    std::string error;
  } cases[] = {
      {"", "[JsonParsingError]\n"},
      {R"({"Channel":"Sys"})", "key not found: EventID [KeyError]\n"},
      {R"({"EventID":1006})", "key not found: Channel [KeyError]\n"},
      {R"({"EventID":1006,"Channel":"MS-Win-Partition/Diagnostic","Timestamp":"T","Computer":"C","Details":[]})",
       "not an object: Manufacturer [JsonKindError]\n"},
      {R"({"EventID":1006,"Channel":"MS-Win-Partition/Diagnostic","Timestamp":"T","Computer":"C",)"
       R"("Details":{"Manufacturer":"M","Model":"X","Revision":"R","SerialNumber":"S"}})",
       "key not found: ExtraFieldInfo [KeyError]\n"},
      {partitionEvent("x", "[]"), "not an object: PartitionStyle [JsonKindError]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TempDir dir;
    // The bad line stands between an ignored record and a valid event, so a run that merely
    // skipped it would succeed and write a row.
    writeFile(dir.file("t.jsonl"), lines({other, c.line, partitionEvent("x", threeSystems)}));
    RunResult r = runBrenok({"timeline-partition-diagnostic", "-q", "-t", "t.jsonl", "-o", "p.csv"}, dir.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, partitionStart(4));
    EXPECT_TRUE(r.err.starts_with("Error: unhandled exception: ")) << r.err;
    EXPECT_TRUE(r.err.ends_with(c.error)) << r.err;
    // The output is not created until the whole timeline has been read, so a bad line leaves no
    // file, not even one with just the header.
    EXPECT_FALSE(pathExists(dir.file("p.csv")));
  }
}

TEST(TimelinePartitionDiagnostic, TheOutputIsNotTheTimeline) {
  TempDir dir;
  const std::string content = lines({partitionEvent("x", threeSystems)});
  writeFile(dir.file("t.jsonl"), content);
  // The two paths differ as text but name the same file, so comparing the strings would not be
  // enough.
  RunResult r = runBrenok({"timeline-partition-diagnostic", "-q", "-t", "t.jsonl", "-o", "./t.jsonl"}, dir.path);
  EXPECT_EQ(r.code, 1);
  // The whole output is the refusal, without the start text, so the check comes before any
  // reading.
  EXPECT_EQ(r.out, "The output file './t.jsonl' is the input file 't.jsonl'. Please specify a different output file path.\n");
  EXPECT_EQ(readFile(dir.file("t.jsonl")), content);
}

TEST(TimelinePartitionDiagnostic, AnOutputThatCannotBeWritten) {
  TempDir dir;
  writeFile(dir.file("t.jsonl"), lines({partitionEvent("x", threeSystems)}));
  // A missing parent directory is an error here and is not created, unlike the output directory of
  // extract-scriptblocks.
  RunResult missing = runBrenok({"timeline-partition-diagnostic", "-q", "-t", "t.jsonl", "-o", "no/p.csv"}, dir.path);
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.out, partitionStart(2));
  EXPECT_EQ(missing.err, "Error: unhandled exception: cannot open: no/p.csv [IOError]\n");
  EXPECT_FALSE(pathExists(dir.file("no")));
  // On Linux /dev/full opens normally and fails each write as if the disk were full. This reaches
  // the "cannot write" path, and the run must report it even if buffering delays the failure until
  // the data is flushed.
  RunResult full = runBrenok({"timeline-partition-diagnostic", "-q", "-t", "t.jsonl", "-o", "/dev/full"}, dir.path);
  EXPECT_EQ(full.code, 1);
  EXPECT_EQ(full.out, partitionStart(2));
  EXPECT_EQ(full.err, "Error: unhandled exception: cannot write: /dev/full [IOError]\n");
}

}  // namespace
