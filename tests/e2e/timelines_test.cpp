// End-to-end cases of split-json-timeline, split-csv-timeline, list-undetected-evtx and
// list-unused-rules.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "holds.h"

namespace {

namespace fs = std::filesystem;

// The letters match output that has gone through maskElapsed, because the real figures differ from
// run to run. Tests of failed runs compare the raw output instead, as no footer is expected there.
const std::string elapsedFooter = "Elapsed time: H hours, M minutes, S seconds\n\n";

// The leading line feed gives the message an empty line above it. The heads below add one line
// feed after it, so an empty string here still leaves a single empty line in the console text.
std::string createdLine(const std::string& dir) {
  return "\nThe directory '" + dir + "' does not exist so will be created.\n";
}

// The console of a split run up to the saved-file lines. `dirLine` is createdLine(...) or empty.
std::string jsonSplitHead(int totalLines, const std::string& dirLine) {
  // The expected total is the number of line feeds plus one: three records that each end in a line
  // feed make 4, and an empty file makes 1. Callers must pass that figure, not the number of
  // records.
  return "Started the Split JSONL Timeline command\n\n"
         "This command will split a large JSONL timeline into many multiple ones based on computer name.\n\n"
         "Counting total lines. Please wait.\n\nTotal lines: " +
         std::to_string(totalLines) + "\n\nSplitting the Dornavel JSONL timeline. Please wait.\n" + dirLine + "\n";
}

// Differs from the JSONL head in the hint about -m as well as in the names. The refusal test cuts
// this text at the word "Splitting", so that word must not turn up earlier in it.
std::string csvSplitHead(int totalLines, const std::string& dirLine) {
  return "Started the Split CSV Timeline command\n\n"
         "This command will split a large CSV timeline into many multiple ones based on computer name.\n"
         "If you want to separate the field data by newlines, add the -m option.\n\n"
         "Counting total lines. Please wait.\n\nTotal lines: " +
         std::to_string(totalLines) + "\n\nSplitting the Dornavel CSV timeline. Please wait.\n" + dirLine + "\n";
}

// The rest of a successful split run: the saved-file lines between empty lines, then the footer.
std::string savedTail(const std::vector<std::string>& savedLines) {
  // With no saved lines the result is two line feeds and the footer, which is what a run that made
  // no file prints.
  std::string text = "\n";
  for (const std::string& line : savedLines) text += "Saved file: " + line + "\n";
  return text + "\n" + elapsedFooter;
}

// Builds the whole of standard error for a failed run, so comparing it with EXPECT_EQ also shows
// that nothing else was printed there.
std::string unhandled(const std::string& message, const std::string& kind) {
  return "Error: unhandled exception: " + message + " [" + kind + "]\n";
}

// Directory iteration has no fixed order, hence the sort before names are compared with a list.
// Subdirectories are not entered. The iterator throws when the directory is missing, so a test
// that calls this also requires that the run created it.
std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// ---------------------------------------------------------------------------------------------
// split-json-timeline

TEST(SplitJsonTimeline, WritesOneFilePerComputerWithCrLfLineEnds) {
  // The same records with LF and with CR LF line ends give the same files.
  for (const std::string& end : {std::string("\n"), std::string("\r\n")}) {
    // The size tells the two passes apart in a failure message: 1 for LF, 2 for CR LF.
    SCOPED_TRACE(end.size());
    TempDir dir;
    // The last record holds an escaped and a raw é, blanks inside the braces and Computer in
    // second place. Parsing it and writing it out anew would change some of that, so the
    // comparison below shows that lines are copied as they stand.
    writeFile(dir.file("t.jsonl"), "{\"Computer\":\"A\",\"x\":1}" + end + "{\"Computer\":\"B\"}" + end +
                                       "{ \"x\": \"\\u00e9\u00e9\", \"Computer\":\"A\" }" + end);
    RunResult r = runBrenok({"split-json-timeline", "-q", "-t", "t.jsonl", "-o", "out/deep"}, dir.path);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Sizes count bytes as written, with CR LF even where the input had LF. The records of A have
    // 22 and 35 bytes, the raw é taking two, so 24 + 37 = 61; the one of B has 16, so 18.
    EXPECT_EQ(maskElapsed(r.out), jsonSplitHead(4, createdLine("out/deep")) +
                                      savedTail({"out/deep/A-DornavelResults.jsonl (61 Bytes)",
                                                 "out/deep/B-DornavelResults.jsonl (18 Bytes)"}));
    EXPECT_EQ(readFile(dir.file("out/deep/A-DornavelResults.jsonl")),
              "{\"Computer\":\"A\",\"x\":1}\r\n{ \"x\": \"\\u00e9\u00e9\", \"Computer\":\"A\" }\r\n");
    EXPECT_EQ(readFile(dir.file("out/deep/B-DornavelResults.jsonl")), "{\"Computer\":\"B\"}\r\n");
  }
}

// The name in the file name is not the raw value: a number, null, an array and the empty string
// all give an empty name, while a slash, a backslash and NUL each become an underscore. Values
// that end up with the same name share one file. Letter case counts, so PC and pc stay apart,
// which needs a file system that tells them apart.
TEST(SplitJsonTimeline, GroupsRecordsByTheSafeFormOfTheirComputer) {
  TempDir dir;
  fs::create_directory(dir.file("out"));
  writeFile(dir.file("out/old-DornavelResults.jsonl"), "kept");
  // Old content has to go before the first record is written. Were the record appended instead,
  // the size listed for PC would be 32 bytes and not 19.
  writeFile(dir.file("out/PC-DornavelResults.jsonl"), "emptied first");
  const std::vector<std::string> lines = {
      R"({"Computer":42})",     R"({"Computer":"PC"})",  R"({"Computer":null})", R"({"Computer":""})",
      R"({"Computer":["x"]})",  R"({"Computer":"a/b"})", R"({"Computer":"a_b"})", R"({"Computer":"a\\b"})",
      R"({"Computer":"pc"})",   R"({"Computer":".."})",  R"({"Computer":"x\u0000y"})",
  };
  std::string timeline;
  for (const auto& line : lines) timeline += line + "\n";
  writeFile(dir.file("t.jsonl"), timeline);
  RunResult r = runBrenok({"split-json-timeline", "-q", "-t", "t.jsonl", "-o", "out"}, dir.path);
  // The name ".." needs no replacement, because the suffix turns it into an ordinary file name
  // inside out.
  EXPECT_EQ(r.code, 0) << r.err;
  // Listed once each, in the order the computers first turn up; an existing directory gets no
  // creation line but keeps its empty line.
  EXPECT_EQ(maskElapsed(r.out), jsonSplitHead(12, "") + savedTail({"out/-DornavelResults.jsonl (73 Bytes)",
                                                                   "out/PC-DornavelResults.jsonl (19 Bytes)",
                                                                   "out/a_b-DornavelResults.jsonl (61 Bytes)",
                                                                   "out/pc-DornavelResults.jsonl (19 Bytes)",
                                                                   "out/..-DornavelResults.jsonl (19 Bytes)",
                                                                   "out/x_y-DornavelResults.jsonl (25 Bytes)"}));
  EXPECT_EQ(readFile(dir.file("out/-DornavelResults.jsonl")),
            lines[0] + "\r\n" + lines[2] + "\r\n" + lines[3] + "\r\n" + lines[4] + "\r\n");
  // The three spellings meet in one file and keep their own text; the new name is used for the
  // file, not written into the record. The bytes are 20 + 20 + 21 = 61, the escaped backslash
  // taking two.
  EXPECT_EQ(readFile(dir.file("out/a_b-DornavelResults.jsonl")),
            lines[5] + "\r\n" + lines[6] + "\r\n" + lines[7] + "\r\n");
  EXPECT_EQ(readFile(dir.file("out/PC-DornavelResults.jsonl")), lines[1] + "\r\n");
  EXPECT_EQ(readFile(dir.file("out/x_y-DornavelResults.jsonl")), lines[10] + "\r\n");
  EXPECT_EQ(readFile(dir.file("out/old-DornavelResults.jsonl")), "kept");
}

TEST(SplitJsonTimeline, ControlCharactersAndNamesTooLongForAFileName) {
  // Control characters become "_" as "/" does; a name too long for a file name keeps its start
  // and gets a hash of the whole name, so two long names that differ only at their end still get
  // a file each, and the run goes on to its end.
  TempDir dir;
  const std::string longA = std::string(249, 'C') + "A";
  const std::string longB = std::string(249, 'C') + "B";
  const std::vector<std::string> lines = {
      R"({"Computer":"a\u001bb"})", R"({"Computer":"a\tb"})", R"({"Computer":"a\u007fb"})",
      R"({"Computer":")" + longA + R"("})", R"({"Computer":")" + longB + R"("})", R"({"Computer":")" + longA + R"(","n":2})",
  };
  std::string timeline;
  for (const auto& line : lines) timeline += line + "\n";
  writeFile(dir.file("t.jsonl"), timeline);
  RunResult r = runBrenok({"split-json-timeline", "-q", "-t", "t.jsonl", "-o", "out"}, dir.path);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(readFile(dir.file("out/a_b-DornavelResults.jsonl")), lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n");
  std::vector<std::string> names = filesIn(dir.file("out"));
  ASSERT_EQ(names.size(), 3u);
  names.erase(std::find(names.begin(), names.end(), "a_b-DornavelResults.jsonl"));
  std::map<std::string, std::string> contents;
  for (const std::string& name : names) {
    EXPECT_EQ(name.size(), 255u) << name;
    EXPECT_TRUE(name.starts_with(std::string(200, 'C')) && name.ends_with("-DornavelResults.jsonl")) << name;
    EXPECT_NE(r.out.find("Saved file: out/" + name + " ("), std::string::npos) << r.out;
    contents[readFile(dir.file("out/" + name))] = name;
  }
  EXPECT_EQ(contents.count(lines[3] + "\r\n" + lines[5] + "\r\n"), 1u);
  EXPECT_EQ(contents.count(lines[4] + "\r\n"), 1u);
}

TEST(SplitJsonTimeline, ANameThatIsAnotherOneShortenedGetsAFileOfItsOwn) {
  // The name of the long computer's file, less its suffix, is itself a computer name that fits:
  // whichever of the two comes second gets "-2" before the suffix, within the length limit, and
  // each file holds its own computer's records.
  TempDir dir;
  const std::string suffix = "-DornavelResults.jsonl";
  const std::string longName(300, 'L');
  writeFile(dir.file("long.jsonl"), R"({"Computer":")" + longName + "\"}\n");
  ASSERT_EQ(runBrenok({"split-json-timeline", "-q", "-t", "long.jsonl", "-o", "probe"}, dir.path).code, 0);
  const std::vector<std::string> probe = filesIn(dir.file("probe"));
  ASSERT_EQ(probe.size(), 1u);
  const std::string shortened = probe[0].substr(0, probe[0].size() - suffix.size());
  ASSERT_EQ(shortened.size(), 255 - suffix.size());
  for (const bool longFirst : {true, false}) {
    SCOPED_TRACE(longFirst);
    const std::string first = longFirst ? longName : shortened;
    const std::string second = longFirst ? shortened : longName;
    const std::vector<std::string> lines = {R"({"Computer":")" + first + "\"}", R"({"Computer":")" + second + "\"}",
                                            R"({"Computer":")" + first + R"(","n":2})"};
    writeFile(dir.file("t.jsonl"), lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n");
    std::filesystem::remove_all(dir.file("out"));
    const RunResult r = runBrenok({"split-json-timeline", "-q", "-t", "t.jsonl", "-o", "out"}, dir.path);
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string firstFile = shortened + suffix;
    std::vector<std::string> files = filesIn(dir.file("out"));
    ASSERT_EQ(files.size(), 2u);
    const auto firstFound = std::find(files.begin(), files.end(), firstFile);
    ASSERT_NE(firstFound, files.end());
    files.erase(firstFound);
    const std::string secondFile = files[0];
    EXPECT_TRUE(secondFile.ends_with("-2" + suffix) && secondFile.size() <= 255) << secondFile;
    EXPECT_EQ(readFile(dir.file("out/" + firstFile)), lines[0] + "\r\n" + lines[2] + "\r\n");
    EXPECT_EQ(readFile(dir.file("out/" + secondFile)), lines[1] + "\r\n");
    EXPECT_NE(r.out.find("Saved file: out/" + firstFile + " ("), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Saved file: out/" + secondFile + " ("), std::string::npos) << r.out;
  }
}

TEST(SplitJsonTimeline, AnythingButARegularFilePlantedAtANameIsRefused) {
  // A link in the output directory named as a computer's file could lead to any file its user
  // may write; a FIFO would hold the run for ever, and a socket or a device is no file to split
  // into: the run ends there at once, what stands there stays, and the lines handled before are
  // in their files. (timeout ends a run that would wait.)
  for (const NotRegular kind : {NotRegular::SymbolicLink, NotRegular::Fifo, NotRegular::Socket, NotRegular::Device,
                                NotRegular::Directory}) {
    SCOPED_TRACE(nameOf(kind));
    TempDir dir;
    fs::create_directory(dir.file("out"));
    const std::string victim = writeFile(dir.file("out/victim.txt"), "keep");
    const std::string problem = makeNotRegular(kind, dir.file("out/PC-DornavelResults.jsonl"));
    if (!problem.empty()) {
      std::cout << "skipped: " << problem << "\n";
      continue;
    }
    const auto type = fs::symlink_status(dir.file("out/PC-DornavelResults.jsonl")).type();
    writeFile(dir.file("t.jsonl"), "{\"Computer\":\"A\"}\n{\"Computer\":\"PC\"}\n");
    RunResult r = runBrenokUnder({"timeout", "-s", "KILL", "20"}, {"split-json-timeline", "-q", "-t", "t.jsonl", "-o", "out"},
                                 dir.path);
    EXPECT_EQ(r.code, 1);
    const std::string reason = kind == NotRegular::SymbolicLink ? "it is a symbolic link" : "it is not a regular file";
    EXPECT_EQ(r.err, unhandled("cannot open: out/PC-DornavelResults.jsonl: " + reason, "IOError"));
    EXPECT_EQ(readFile(victim), "keep");
    EXPECT_EQ(fs::symlink_status(dir.file("out/PC-DornavelResults.jsonl")).type(), type);
    EXPECT_EQ(readFile(dir.file("out/A-DornavelResults.jsonl")), "{\"Computer\":\"A\"}\r\n");
  }
}

// In the first case the empty second line stops the run, so B, which stands after it, gets no
// file. What came before the fault must reach the disk even though the run ends with an error.
TEST(SplitJsonTimeline, EndsAtTheFirstLineItCannotHandleKeepingWhatWasWritten) {
  const struct {
    std::string timeline;
    int totalLines;
    std::string err;
    std::vector<std::string> files;  // in out/ afterwards
  } cases[] = {
      {"{\"Computer\":\"A\"}\n\n{\"Computer\":\"B\"}\n", 4,
       unhandled("input(2, 1) Error: { expected", "JsonParsingError"), {"A-DornavelResults.jsonl"}},
      {"{\"Computer\":\"A\"}\n{\"Other\":1}\n", 3, unhandled("key not found: Computer", "KeyError"),
       {"A-DornavelResults.jsonl"}},
      // A first line that is JSON but no object passes the checks and ends the run there.
      {"[1]\n{\"Computer\":\"A\"}\n", 3, unhandled("not an object: Computer", "JsonKindError"), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timeline);
    TempDir dir;
    writeFile(dir.file("t.jsonl"), c.timeline);
    // The output directory does not exist yet, and it is created even in the case where the very
    // first record fails, so the console text includes the creation line in all three cases.
    RunResult r = runBrenok({"split-json-timeline", "-q", "-t", "t.jsonl", "-o", "out"}, dir.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, c.err);
    // No saved-file line and no footer for a run that failed.
    EXPECT_EQ(r.out, jsonSplitHead(c.totalLines, createdLine("out")));
    // For the "[1]" case the expected list is empty: the directory is there, but a file is made no
    // sooner than a record needs it.
    EXPECT_EQ(filesIn(dir.file("out")), c.files);
    if (!c.files.empty()) {
      EXPECT_EQ(readFile(dir.file("out/A-DornavelResults.jsonl")), "{\"Computer\":\"A\"}\r\n");
    }
  }
}

// These checks come before the command prints its opening text, so the message is the entire
// output. The split-csv-timeline checks of the timeline differ: they come after the line count.
TEST(SplitJsonTimeline, RefusesInputsAndOutputsBeforeWritingAnything) {
  TempDir dir;
  writeFile(dir.file("empty.jsonl"), "");
  writeFile(dir.file("t.jsonl"), "{\"Computer\":\"A\"}\n");
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"-t", "empty.jsonl"},
       "Failed to open 'empty.jsonl' because it is not in JSONL format.\nPlease specify a JSONL-formatted file that "
       "has been created with the Dornavel json-timeline command and -L or --JSONL-output option.\n\n"},
      {{"-t", "missing.jsonl"}, "The file 'missing.jsonl' does not exist. Please specify a valid file path.\n"},
      // An empty output directory would put the files into the file-system root.
      {{"-t", "t.jsonl", "-o", ""}, "Please specify an output directory.\n\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"split-json-timeline", "-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = runBrenok(args, dir.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.out);
  }
  // The first two cases give no -o, so this looks for a directory the command might have made by
  // itself.
  EXPECT_FALSE(pathExists(dir.file("output")));
}

TEST(SplitJsonTimeline, NeverWritesIntoItsInput) {
  // Splitting a split file again into its own directory would empty the file being read.
  TempDir dir;
  fs::create_directory(dir.file("out"));
  const std::string timeline = "{\"Computer\":\"A\"}\n{\"Computer\":\"A\"}\n";
  writeFile(dir.file("out/A-DornavelResults.jsonl"), timeline);
  // The timeline has the very path that records of computer A would be written to, so the clash
  // shows up when the first record asks for its file.
  RunResult r = runBrenok({"split-json-timeline", "-q", "-t", "out/A-DornavelResults.jsonl", "-o", "out"}, dir.path);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, unhandled("cannot open: out/A-DornavelResults.jsonl: it is the input timeline", "IOError"));
  // The refusal must come before the file is emptied; a check made after opening it for writing
  // would report the error and still lose the data.
  EXPECT_EQ(readFile(dir.file("out/A-DornavelResults.jsonl")), timeline);
}

TEST(SplitJsonTimeline, TwoPathsOfOneFileShareItsHandle) {
  // As on a file system that ignores letter case: the second path names the file already open,
  // which must be neither opened twice nor emptied again.
  TempDir dir;
  fs::create_directory(dir.file("out"));
  writeFile(dir.file("out/A-DornavelResults.jsonl"), "old");
  // A hard link gives one file two names on any letter-case rule, so the test does not depend on
  // the file system it runs on.
  fs::create_hard_link(dir.file("out/A-DornavelResults.jsonl"), dir.file("out/B-DornavelResults.jsonl"));
  writeFile(dir.file("t.jsonl"), "{\"Computer\":\"A\"}\n{\"Computer\":\"B\"}\n{\"Computer\":\"A\",\"n\":2}\n");
  RunResult r = runBrenok({"split-json-timeline", "-q", "-t", "t.jsonl", "-o", "out"}, dir.path);
  EXPECT_EQ(r.code, 0) << r.err;
  // Both names are listed, and both show the size of the one file behind them: 18 + 18 + 24 = 60
  // bytes.
  EXPECT_EQ(maskElapsed(r.out), jsonSplitHead(4, "") + savedTail({"out/A-DornavelResults.jsonl (60 Bytes)",
                                                                  "out/B-DornavelResults.jsonl (60 Bytes)"}));
  // The records stand in timeline order, B between the two of A. Two separate handles with their
  // own positions would overwrite each other, and emptying the file at B would drop the first
  // line.
  EXPECT_EQ(readFile(dir.file("out/A-DornavelResults.jsonl")),
            "{\"Computer\":\"A\"}\r\n{\"Computer\":\"B\"}\r\n{\"Computer\":\"A\",\"n\":2}\r\n");
}

TEST(SplitJsonTimeline, KeepsEveryComputersOrderThroughManyWritesOfManyFiles) {
  // 18 MB for 600 computers in turn: the lines wait for their writes in several rounds, each
  // computer's in several stretches.
  TempDir dir;
  const std::string padding(480, 'p');
  std::string timeline;
  std::vector<std::string> expected(600);
  for (int round = 0; round < 60; ++round) {
    // The computers take turns, so neighbouring lines belong to different files. A line is about
    // 510 bytes, and 36,000 of them make the 18 MB.
    for (int computer = 0; computer < 600; ++computer) {
      const std::string line = "{\"Computer\":\"C" + std::to_string(computer) + "\",\"n\":" + std::to_string(round) +
                               ",\"p\":\"" + padding + "\"}";
      timeline += line + "\n";
      // Built along with the timeline, in the same order, so a stretch that is written late, twice
      // or not at all makes the comparison fail.
      expected[computer] += line + "\r\n";
    }
  }
  writeFile(dir.file("t.jsonl"), timeline);
  RunResult r = runBrenok({"split-json-timeline", "-q", "-t", "t.jsonl", "-o", "out"}, dir.path);
  EXPECT_EQ(r.code, 0) << r.err;
  for (int computer = 0; computer < 600; ++computer) {
    // EXPECT_TRUE on a plain comparison keeps a failure short; EXPECT_EQ would print both texts of
    // some 30 KB for each computer that differs.
    EXPECT_TRUE(readFile(dir.file("out/C" + std::to_string(computer) + "-DornavelResults.jsonl")) == expected[computer])
        << computer;
  }
  // Many files written out at once, each refusing its lines: the first of them is reported.
  r = runBrenokUnder({"prlimit", "--fsize=4"}, {"split-json-timeline", "-q", "-t", "t.jsonl", "-o", "full"}, dir.path);
  // Writing past a file-size limit raises SIGXFSZ, which ends a process by default. An exit code
  // of 1 with a report therefore also shows that the signal did not end the run. C0 is the
  // computer that turns up first, so the report does not depend on which write happens to fail
  // first.
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "Error: unhandled exception: cannot write: full/C0-DornavelResults.jsonl [IOError]\n");
}

TEST(SplitJsonTimeline, CopiesALineLongerThanItsWriteSpace) {
  TempDir dir;
  // 17 << 20 is 17,825,792 bytes of padding in one record. The short records before and after it
  // show that the long one keeps its place in the order.
  const std::string longLine = "{\"Computer\":\"A\",\"x\":\"" + std::string(17 << 20, 'x') + "\"}";
  writeFile(dir.file("t.jsonl"), "{\"Computer\":\"A\"}\n" + longLine + "\n{\"Computer\":\"A\",\"n\":3}\n");
  RunResult r = runBrenok({"split-json-timeline", "-q", "-t", "t.jsonl", "-o", "out"}, dir.path);
  EXPECT_EQ(r.code, 0) << r.err;
  // Compared through EXPECT_TRUE so that a failure does not print 17 MB.
  EXPECT_TRUE(readFile(dir.file("out/A-DornavelResults.jsonl")) ==
              "{\"Computer\":\"A\"}\r\n" + longLine + "\r\n{\"Computer\":\"A\",\"n\":3}\r\n");
}

TEST(SplitJsonTimeline, RaisesTheOpenFileLimitAndReportsWhenEvenThatIsTooLow) {
  TempDir dir;
  std::string timeline;
  for (int i = 0; i < 40; ++i) timeline += "{\"Computer\":\"C" + std::to_string(i) + "\"}\n";
  writeFile(dir.file("t.jsonl"), timeline);
  // Forty files do not fit in a soft limit of 24 but do in the hard limit of 64.
  RunResult r = runBrenokUnder({"prlimit", "--nofile=24:64"}, {"split-json-timeline", "-q", "-t", "t.jsonl", "-o", "raised"},
                               dir.path);
  // Success means that the run raised its own soft limit: standard streams and 40 output files
  // need more than 24 descriptors at once.
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(filesIn(dir.file("raised")).size(), 40u);

  // Soft and hard limit are equal here, so there is no room to raise anything and the run has to
  // fail part of the way through.
  r = runBrenokUnder({"prlimit", "--nofile=24:24"}, {"split-json-timeline", "-q", "-t", "t.jsonl", "-o", "low"}, dir.path);
  EXPECT_EQ(r.code, 1);
  // Which computer is the first without a file depends on how many descriptors the run holds for
  // other things. The number after C is left open for that reason, and the text before and after
  // it is checked separately.
  const std::string prefix = "Error: unhandled exception: cannot open: low/C";
  EXPECT_EQ(r.err.substr(0, prefix.size()), prefix) << r.err;
  EXPECT_NE(r.err.find(": too many open files (the timeline names more computers than the 24 files this run may keep "
                       "open) [IOError]\n"),
            std::string::npos)
      << r.err;
  // Every file opened before holds its line.
  const auto names = filesIn(dir.file("low"));
  // A loose lower bound, for the same reason as above. It keeps the loop below from passing on an
  // empty directory.
  EXPECT_GT(names.size(), 10u);
  for (const auto& name : names) {
    // The file name up to its first hyphen is the computer, as in C7 from
    // C7-DornavelResults.jsonl, and that is enough to rebuild the one record the file should hold.
    const std::string computer = name.substr(0, name.find('-'));
    EXPECT_EQ(readFile(dir.file("low/" + name)), "{\"Computer\":\"" + computer + "\"}\r\n");
  }
}

// A split whose second computer's file, B's, is an older one whose open the caller holds with a
// lease, so that the run stops when it opens it, with the first computer's lines
// handled and waiting to be written; returns those lines as the first computer's file must hold
// them.
std::string prepareSplitThatWaits(const TempDir& dir) {
  fs::create_directory(dir.file("out"));
  writeFile(dir.file("out/B-DornavelResults.jsonl"), "older\r\n");
  std::string timeline, expected;
  for (int i = 0; i < 100; ++i) {
    timeline += "{\"Computer\":\"A\",\"n\":" + std::to_string(i) + "}\n";
    expected += "{\"Computer\":\"A\",\"n\":" + std::to_string(i) + "}\r\n";
  }
  writeFile(dir.file("t.jsonl"), timeline + "{\"Computer\":\"B\"}\n");
  return expected;
}


// Where a started program's output goes: standard output to /dev/null and standard error to
// err.txt, or both to merged.txt, as "2>&1" gives.
enum class Output { ErrorsOnly, Merged };

// Starts the program in the directory, with /dev/null as its input, its output as asked and the
// run-ending signals at their defaults, but for `ignored` (a signal number), which it starts with
// ignored, as a shell starts a command under nohup or "&".
pid_t startInDirectory(const TempDir& dir, std::vector<std::string> arguments, Output output = Output::ErrorsOnly,
                       int ignored = 0) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path.c_str()) != 0) _exit(126);
    const int devnull = open("/dev/null", O_RDWR);
    const bool merged = output == Output::Merged;
    const int err = open(merged ? "merged.txt" : "err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(devnull, 0);
    dup2(merged ? err : devnull, 1);
    dup2(err, 2);
    for (int defaulted : runEndingSignals) signal(defaulted, SIG_DFL);
    if (ignored != 0) signal(ignored, SIG_IGN);
    const rlimit noCore{0, 0};  // a signal such as SIGQUIT ends the process without a core
    setrlimit(RLIMIT_CORE, &noCore);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

TEST(SplitJsonTimeline, ARunEndingSignalLeavesEveryHandledLineOnDisk) {
  // The run waits at B's file with the first computer's lines waiting. Ctrl-C is reported; a kill,
  // a closed terminal, Ctrl-\ and the others end the process by their signal, as without a handler.
  for (const int signalNumber : runEndingSignals) {
    SCOPED_TRACE(signalNumber);
    TempDir dir;
    const std::string expected = prepareSplitThatWaits(dir);
    FileLease lease(dir.file("out/B-DornavelResults.jsonl"));
    if (!lease.problem.empty()) GTEST_SKIP() << lease.problem;
    const pid_t pid = startInDirectory(dir, {brenokBinary(), "split-json-timeline", "-q", "-t", "t.jsonl", "-o", "out"});
    const bool waiting = waitsForALease(pid);
    kill(pid, signalNumber);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(waiting) << "brenok never waited for the lease";
    if (signalNumber == SIGINT) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
      EXPECT_EQ(readFile(dir.file("err.txt")), "SIGINT: Interrupted by Ctrl-C.\n");
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber);
      EXPECT_EQ(readFile(dir.file("err.txt")), "");
    }
    EXPECT_EQ(readFile(dir.file("out/A-DornavelResults.jsonl")), expected);
  }
}

TEST(SplitJsonTimeline, ASignalThatTheRunWasStartedWithIgnoredStaysIgnored) {
  // The run waits at B's file; the signal changes nothing, and once the lease is let go the run
  // ends as usual with every line in its file.
  for (const int signalNumber : runEndingSignals) {
    SCOPED_TRACE(signalNumber);
    TempDir dir;
    const std::string expected = prepareSplitThatWaits(dir);
    FileLease lease(dir.file("out/B-DornavelResults.jsonl"));
    if (!lease.problem.empty()) GTEST_SKIP() << lease.problem;
    const pid_t pid = startInDirectory(dir, {brenokBinary(), "split-json-timeline", "-q", "-t", "t.jsonl", "-o", "out"},
                                       Output::ErrorsOnly, signalNumber);
    const bool waiting = waitsForALease(pid);
    kill(pid, signalNumber);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int status = 0;
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    lease.release();
    if (ended == 0) waitpid(pid, &status, 0);
    const std::string second = readFile(dir.file("out/B-DornavelResults.jsonl"));
    ASSERT_TRUE(waiting) << "brenok never waited for the lease";
    EXPECT_EQ(ended, 0) << "the signal ended the run";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFile(dir.file("err.txt")), "");
    EXPECT_EQ(readFile(dir.file("out/A-DornavelResults.jsonl")), expected);
    EXPECT_EQ(second, "{\"Computer\":\"B\"}\r\n");
  }
}

TEST(SplitJsonTimeline, ATimelineCutShortWhileItIsReadEndsTheRunWithAnError) {
  // The run waits at computer B's file (the test holds its open with a lease), at the timeline's
  // second line, while another program cuts the timeline short; once the lease is let go the run
  // goes on and meets the end of the file before the size it had: the result would be partial, so
  // the run fails. (taskset execs brenok, so the process waited for is brenok's.)
  TempDir dir;
  fs::create_directory(dir.file("out"));
  writeFile(dir.file("out/B-DornavelResults.jsonl"), "older\r\n");
  FileLease lease(dir.file("out/B-DornavelResults.jsonl"));
  if (!lease.problem.empty()) GTEST_SKIP() << lease.problem;
  std::string timeline = "{\"Computer\":\"A\"}\n{\"Computer\":\"B\"}\n";
  while (timeline.size() < (40u << 20)) timeline += "{\"Computer\":\"A\",\"Filler\":\"" + std::string(100, 'f') + "\"}\n";
  writeFile(dir.file("t.jsonl"), timeline);
  // Two CPUs, so that the workers hold a few of the forty chunks when the run stops.
  const pid_t pid = startInDirectory(
      dir, {"taskset", "-c", "0,1", brenokBinary(), "split-json-timeline", "-q", "-t", "t.jsonl", "-o", "out"});
  const bool waiting = waitsForALease(pid);
  ASSERT_EQ(truncate(dir.file("t.jsonl").c_str(), 1000), 0);
  lease.release();
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(waiting) << "brenok never waited for the lease";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_EQ(readFile(dir.file("err.txt")),
            unhandled("cannot read: t.jsonl: the file became shorter while it was read", "IOError"));
}

TEST(SplitJsonTimeline, CtrlCKeepsTheConsoleLinesBeforeItsReport) {
  // Standard output and standard error in one file, as "2>&1" gives: the lines printed before the
  // run waits at B's file come first, then the report.
  TempDir dir;
  prepareSplitThatWaits(dir);
  FileLease lease(dir.file("out/B-DornavelResults.jsonl"));
  if (!lease.problem.empty()) GTEST_SKIP() << lease.problem;
  const pid_t pid = startInDirectory(dir, {brenokBinary(), "split-json-timeline", "-q", "-t", "t.jsonl", "-o", "out"},
                                     Output::Merged);
  const bool waiting = waitsForALease(pid);
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(waiting) << "brenok never waited for the lease";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_EQ(readFile(dir.file("merged.txt")),
            "Started the Split JSONL Timeline command\n"
            "\n"
            "This command will split a large JSONL timeline into many multiple ones based on computer name.\n"
            "\n"
            "Counting total lines. Please wait.\n"
            "\n"
            "Total lines: 102\n"
            "\n"
            "Splitting the Dornavel JSONL timeline. Please wait.\n"
            "\n"
            "SIGINT: Interrupted by Ctrl-C.\n");
}

TEST(SplitJsonTimeline, ASecondRunEndingSignalDoesNotWriteTheLinesAgain) {
  // As above, the run waits at B's file with the lines of the first computer waiting. strace holds
  // every writev for a second, so the second signal arrives while the handler of the first writes
  // those lines out. The run ends as the first signal alone would have ended it.
  for (const auto& [first, second] : {std::pair{SIGINT, SIGTERM}, std::pair{SIGTERM, SIGINT}}) {
    SCOPED_TRACE(first);
    TempDir dir;
    const std::string expected = prepareSplitThatWaits(dir);
    FileLease lease(dir.file("out/B-DornavelResults.jsonl"));
    if (!lease.problem.empty()) GTEST_SKIP() << lease.problem;
    const pid_t tracer =
        startInDirectory(dir, {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=writev", "-e",
                               "inject=writev:delay_enter=1000000", brenokBinary(), "split-json-timeline", "-q", "-t",
                               "t.jsonl", "-o", "out"});
    // brenok is the tracer's child; wait until it waits for the lease.
    const std::string children = "/proc/" + std::to_string(tracer) + "/task/" + std::to_string(tracer) + "/children";
    pid_t pid = 0;
    for (int i = 0; i < 600 && pid == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (pathExists(children)) pid = static_cast<pid_t>(std::atol(readFile(children).c_str()));
    }
    const bool waiting = pid != 0 && waitsForALease(pid);
    if (pid != 0) {
      kill(pid, first);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      kill(pid, second);
    }
    int status = 0;
    waitpid(tracer, &status, 0);
    const std::string err = readFile(dir.file("err.txt"));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) GTEST_SKIP() << "strace cannot be run here";
    if (err.starts_with("strace")) GTEST_SKIP() << "strace cannot trace here: " << err;
    ASSERT_TRUE(waiting) << "brenok never waited for the lease";
    if (first == SIGINT) {
      EXPECT_EQ(err, "SIGINT: Interrupted by Ctrl-C.\n");
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    } else {
      EXPECT_EQ(err, "");
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    }
    EXPECT_EQ(readFile(dir.file("out/A-DornavelResults.jsonl")), expected);
  }
}

// ---------------------------------------------------------------------------------------------
// split-csv-timeline

const std::string standardHeader = "\"Timestamp\",\"Computer\",\"Channel\"";

TEST(SplitCsvTimeline, WritesTheHeaderAndEachComputersLinesWithCrLf) {
  for (const std::string& end : {std::string("\r\n"), std::string("\n")}) {
    SCOPED_TRACE(end.size());
    TempDir dir;
    writeFile(dir.file("c.csv"), standardHeader + end + "\"2023-01-01\",\"PC01\",\"Sec\"" + end +
                                     "\"2023-01-02\",\"PC02\",\"Sec\"" + end + "\"2023-01-03\",\"PC01\",\"A¦B\"" + end);
    RunResult r = runBrenok({"split-csv-timeline", "-q", "-t", "c.csv", "-o", "out"}, dir.path);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The header has 32 bytes and is repeated in each file with its line end: 34 + 27 = 61 for
    // PC02, and 34 + 27 + 28 = 89 for PC01, where the broken bar takes two bytes. Total lines is 5
    // for four lines, the header included.
    EXPECT_EQ(maskElapsed(r.out), csvSplitHead(5, createdLine("out")) +
                                      savedTail({"out/PC01-DornavelResults.csv (89 Bytes)",
                                                 "out/PC02-DornavelResults.csv (61 Bytes)"}));
    // Without -m the broken bar stays as it is.
    EXPECT_EQ(readFile(dir.file("out/PC01-DornavelResults.csv")),
              standardHeader + "\r\n\"2023-01-01\",\"PC01\",\"Sec\"\r\n\"2023-01-03\",\"PC01\",\"A¦B\"\r\n");
    EXPECT_EQ(readFile(dir.file("out/PC02-DornavelResults.csv")), standardHeader + "\r\n\"2023-01-02\",\"PC02\",\"Sec\"\r\n");
  }
}

TEST(SplitCsvTimeline, MakeMultilineTurnsTheBrokenBarOfDataLinesIntoLineFeeds) {
  TempDir dir;
  // The bar stands in three places that are treated differently: in the header, in the Computer
  // field that names the file, and in an ordinary field, with and without blanks around it.
  writeFile(dir.file("c.csv"), "\"Computer\",\"Details\",\"A¦B\"\n\"P¦C\",\"x ¦ y¦z\",1\n");
  RunResult r = runBrenok({"split-csv-timeline", "-q", "-m", "-t", "c.csv", "-o", "out"}, dir.path);
  EXPECT_EQ(r.code, 0) << r.err;
  // The name is read before the replacement; the header keeps its "¦".
  EXPECT_EQ(readFile(dir.file("out/P¦C-DornavelResults.csv")), "\"Computer\",\"Details\",\"A¦B\"\r\n\"P\nC\",\"x \n y\nz\",1\r\n");
}

TEST(SplitCsvTimeline, ReadsTheComputerFromTheHeadersComputerColumn) {
  // In the verbose profile the second column is the rule title; the name is the Computer field,
  // read as a CSV field, wherever the commas of other fields fall.
  TempDir dir;
  // The byte-order mark belongs to the header line, so it is repeated at the start of each file
  // and counts for 3 bytes: 55 for the header, 57 with its line end.
  const std::string header = "\xEF\xBB\xBF\"Timestamp\",\"RuleTitle\",\"Level\",\"Computer\",\"Details\"";
  // The rows try the ways a field can mislead a plain split at commas: a comma inside quotes, a
  // name without quotes, doubled quotes, an empty name, a slash and a line break inside the last
  // field.
  const std::vector<std::string> rows = {
      "\"t1\",\"Logon, Network\",\"info\",\"WS01\",\"a\"",
      "\"t2\",\"Proc\",\"low\",WS01,\"b\"",
      "\"t3\",\"Proc\",\"low\",\"say \"\"hi\"\"\",\"c\"",
      "\"t4\",\"Proc\",\"low\",\"\",\"d\"",
      "\"t5\",\"Proc\",\"low\",\"DC/01\",\"e\"",
      // A quoted field may hold line breaks; the row is copied as it stands.
      "\"t6\",\"Admin\",\"high\",\"WS01\",\"Privileges: A\n\t\t\tB\"",
  };
  std::string timeline = header + "\r\n";
  for (const auto& row : rows) timeline += row + "\r\n";
  // Empty lines hold no row.
  timeline += "\r\n";
  writeFile(dir.file("v.csv"), timeline);
  RunResult r = runBrenok({"split-csv-timeline", "-q", "-t", "v.csv", "-o", "out"}, dir.path);
  EXPECT_EQ(r.code, 0) << r.err;
  // Ten total lines, although there are six rows: nine line feeds, among them the one inside the
  // last row and the empty line, plus one. WS01 has 57 + 41 + 28 + 49 = 175 bytes. Doubled quotes
  // are read as one quote for the file name and stay doubled in the copied row.
  EXPECT_EQ(maskElapsed(r.out), csvSplitHead(10, createdLine("out")) +
                                    savedTail({"out/WS01-DornavelResults.csv (175 Bytes)",
                                               "out/say \"hi\"-DornavelResults.csv (93 Bytes)",
                                               "out/-DornavelResults.csv (83 Bytes)",
                                               "out/DC_01-DornavelResults.csv (88 Bytes)"}));
  // The quoted and the unquoted WS01 are the same computer. The LF inside rows[5] gets no CR,
  // because it is part of a field and not a line end.
  EXPECT_EQ(readFile(dir.file("out/WS01-DornavelResults.csv")),
            header + "\r\n" + rows[0] + "\r\n" + rows[1] + "\r\n" + rows[5] + "\r\n");
  EXPECT_EQ(readFile(dir.file("out/-DornavelResults.csv")), header + "\r\n" + rows[3] + "\r\n");
  // A CSV reader finds the header's five fields in every row, the one with a line break included.
  EXPECT_EQ(csvFieldCounts(dir.file("out/WS01-DornavelResults.csv")), std::vector<size_t>(4, 5));
}

TEST(SplitCsvTimeline, AHeaderOnlyTimelineMakesNoFile) {
  TempDir dir;
  writeFile(dir.file("h.csv"), standardHeader + "\n");
  RunResult r = runBrenok({"split-csv-timeline", "-q", "-t", "h.csv", "-o", "out"}, dir.path);
  EXPECT_EQ(r.code, 0) << r.err;
  // The output directory is created before any row is read, so its line appears even though
  // nothing is saved. A file with nothing but a header would be wrong, as files are made when a
  // row needs them.
  EXPECT_EQ(maskElapsed(r.out), csvSplitHead(2, createdLine("out")) + savedTail({}));
  EXPECT_TRUE(filesIn(dir.file("out")).empty());
}

// Column names are compared with letter case, so "computer" does not count as Computer. An empty
// file is treated as one whose header lacks the column, while a JSON line is refused for its
// format although it contains the word Computer.
TEST(SplitCsvTimeline, RefusesATimelineItCannotSplitBeforeCreatingAnything) {
  const std::string advice = "Please specify a CSV that has been created with the Dornavel csv-timeline command.\n\n";
  const struct {
    std::string timeline;
    int totalLines;
    std::string out;
  } cases[] = {
      {"\"Timestamp\",\"computer\"\n\"t\",\"A\"\n", 3,
       "Failed to open 'c.csv' because its header has no Computer column.\n" + advice},
      {"", 1, "Failed to open 'c.csv' because its header has no Computer column.\n" + advice},
      {"{\"Timestamp\":\"t\",\"Computer\":\"A\"}\n", 2,
       "Failed to open 'c.csv' because it is not in CSV format.\n" + advice},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timeline);
    TempDir dir;
    writeFile(dir.file("c.csv"), c.timeline);
    RunResult r = runBrenok({"split-csv-timeline", "-q", "-t", "c.csv", "-o", "out"}, dir.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "");
    const std::string head = csvSplitHead(c.totalLines, "");
    // The timeline is refused between the count and the split, so the output is the head up to
    // "Splitting" with the reason in its place.
    EXPECT_EQ(r.out, head.substr(0, head.find("Splitting")) + c.out);
    EXPECT_FALSE(pathExists(dir.file("out")));
  }
  TempDir dir;
  writeFile(dir.file("c.csv"), standardHeader + "\n");
  // An empty output directory is refused before the opening text and the count, so the message is
  // the whole output, unlike for the cases above.
  RunResult r = runBrenok({"split-csv-timeline", "-q", "-t", "c.csv", "-o", ""}, dir.path);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "Please specify an output directory.\n\n");
}

TEST(SplitCsvTimeline, EndsAtARowItCannotReadKeepingWhatWasWritten) {
  const struct {
    std::string badRow;
    std::string message;
    // Text placed after the bad row. A good row of computer A by default, which must not be
    // written any more. The unclosed quote needs another ending: its field runs on across lines,
    // and the first quote of a following row would close it and cause a different error.
    std::string after = "\"t\",\"A\",\"Sec\"\n";
  } cases[] = {
      // No line may be dropped or filed under a made-up name.
      {"\"t\"", "input(3, 1) Error: Computer field expected (field 2), the row has 1 field"},
      {"\"t\",\"B\"x,\"Sec\"", "input(3, 8) Error: \",\" or line break expected after a closing quote"},
      {"\"t\",\"B\",\"never closed", "input(3, 9) Error: quoted field not closed", "\n"},
      {"\"t\",\"B\"\r\"t\",\"C\"", "input(3, 1) Error: a carriage return outside quotes ends a row inside a line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.badRow);
    TempDir dir;
    writeFile(dir.file("c.csv"), standardHeader + "\n\"t\",\"A\",\"Sec\"\n" + c.badRow + "\n" + c.after);
    RunResult r = runBrenok({"split-csv-timeline", "-q", "-t", "c.csv", "-o", "out"}, dir.path);
    EXPECT_EQ(r.code, 1);
    // Positions are line and column from 1. In "t","B"x the x is character 8, and the quote that
    // is never closed opens at character 9. A row as a whole, such as one with too few fields, is
    // reported at column 1.
    EXPECT_EQ(r.err, unhandled(c.message, "CsvParsingError"));
    // Five total lines for each case: a carriage return alone does not count as a line end, and
    // the unclosed case has a bare line feed in place of the extra row.
    EXPECT_EQ(r.out, csvSplitHead(5, createdLine("out")));
    EXPECT_EQ(filesIn(dir.file("out")), std::vector<std::string>{"A-DornavelResults.csv"});
    // One row of A, not two: the good row after the fault is not read, although its file is
    // already open.
    EXPECT_EQ(readFile(dir.file("out/A-DornavelResults.csv")), standardHeader + "\r\n\"t\",\"A\",\"Sec\"\r\n");
  }
}

TEST(SplitCsvTimeline, NeverWritesIntoItsInput) {
  TempDir dir;
  fs::create_directory(dir.file("out"));
  const std::string timeline = standardHeader + "\r\n\"t\",\"A\",\"Sec\"\r\n";
  writeFile(dir.file("out/A-DornavelResults.csv"), timeline);
  // Same rule as for split-json-timeline: the clash is found when the first row asks for the file,
  // before anything is emptied.
  RunResult r = runBrenok({"split-csv-timeline", "-q", "-t", "out/A-DornavelResults.csv", "-o", "out"}, dir.path);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, unhandled("cannot open: out/A-DornavelResults.csv: it is the input timeline", "IOError"));
  EXPECT_EQ(readFile(dir.file("out/A-DornavelResults.csv")), timeline);
}

// ---------------------------------------------------------------------------------------------
// list-undetected-evtx and list-unused-rules

// A verbose timeline and the trees it is compared with: a.evtx and x.yml are detected.
struct ListFixture {
  TempDir dir;
  ListFixture() {
    // The first row holds Windows paths and the second a bare name, so a match depends on the last
    // part of the path, with a backslash as separator. The empty RuleFile in the second row must
    // not count as a rule.
    writeFile(dir.file("t.csv"),
              "\"Timestamp\",\"Computer\",\"EvtxFile\",\"RuleFile\"\r\n"
              "\"t1\",\"PC1\",\"C:\\Logs\\a.evtx\",\"rules\\x.yml\"\r\n"
              "\"t2\",\"PC1\",\"a.evtx\",\"\"\r\n");
    fs::create_directories(dir.file("evtx/sub"));
    fs::create_directories(dir.file("elsewhere"));
    fs::create_directories(dir.file("rules/win"));
    // a.evtx exists in two directories, to show whether names or paths are counted. The files are
    // empty, because their names are what the commands compare.
    for (const char* file : {"evtx/a.evtx", "evtx/sub/b.evtx", "evtx/sub/a.evtx", "evtx/Security.EVTX",
                             "elsewhere/c.evtx", "rules/win/x.yml", "rules/r1.yml"}) {
      writeFile(dir.file(file), "");
    }
    // If links were followed, c.evtx would appear in the list and change the percentage.
    fs::create_directory_symlink(dir.file("elsewhere"), dir.file("evtx/lnk"));
  }
};

// The share is taken over distinct names: a.evtx and b.evtx make two, one of them undetected, so
// 50.00%. Counting a.evtx twice would give 33.33%. With -c Computer the names are compared with
// PC1, which matches no rule file, so both are unused.
TEST(ListUnlistedFiles, ListsTheFilesThatNoRowNames) {
  ListFixture f;
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      // a.evtx is found twice and detected; Security.EVTX has another extension; the link is not
      // followed.
      {{"list-undetected-evtx", "-e", "evtx"},
       "Finished. \n---------------\nUndetected evtx file identified.\n\n"
       "50.00% of the evtx files did not have any detections.\nNumber of evtx files not detected: 1\n\nb.evtx\n\n"},
      {{"list-unused-rules", "-r", "rules"},
       "Finished. \n---------------\nUnused rule file identified.\n\n"
       "50.00% of the yml rules were not used.\nNumber of unused rule files: 1\n\nr1.yml\n\n"},
      {{"list-unused-rules", "-r", "rules", "-c", "Computer"},
       "Finished. \n---------------\nUnused rule file identified.\n\n"
       "100.0% of the yml rules were not used.\nNumber of unused rule files: 2\n\n"},
      {{"list-undetected-evtx", "-e", "evtx/", "--columnName", "EvtxFile"},
       "Finished. \n---------------\nUndetected evtx file identified.\n\n"
       "50.00% of the evtx files did not have any detections.\nNumber of evtx files not detected: 1\n\nb.evtx\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[2]);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-q", "-t", "t.csv"});
    RunResult r = runBrenok(args, f.dir.path);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The case at 100.0% is the one that lists two names, and its expected text stops before them.
    if (c.out.find("100.0%") == std::string::npos) {
      EXPECT_EQ(r.out, c.out);
    } else {
      // The order of the two names follows the directory listing.
      EXPECT_EQ(r.out.substr(0, c.out.size()), c.out);
      EXPECT_TRUE(r.out.substr(c.out.size()) == "r1.yml\nx.yml\n\n" || r.out.substr(c.out.size()) == "x.yml\nr1.yml\n\n")
          << r.out;
    }
  }
}

TEST(ListUnlistedFiles, WritesTheListToATextFileOnceItIsComplete) {
  ListFixture f;
  // Longer than the 8 bytes that replace it, so that writing over the old list without emptying
  // the file would leave a visible rest.
  writeFile(f.dir.file("u.txt"), "an older list that is longer\n");
  RunResult r = runBrenok({"list-undetected-evtx", "-q", "-t", "t.csv", "-e", "evtx", "-o", "u.txt"}, f.dir.path);
  EXPECT_EQ(r.code, 0) << r.err;
  // With -o the names go to the file, and the console shows where they were saved in place of the
  // list.
  EXPECT_EQ(r.out,
            "Finished. \n---------------\nUndetected evtx file identified.\n\n"
            "50.00% of the evtx files did not have any detections.\nNumber of evtx files not detected: 1\n\n"
            "Saved File u.txt\n\n");
  EXPECT_EQ(readFile(f.dir.file("u.txt")), "b.evtx\n\n");

  // Everything detected: the file is left empty.
  fs::remove(f.dir.file("evtx/sub/b.evtx"));
  // The run with -o goes first; the one without it must then leave u.txt alone.
  for (const auto& output : {std::vector<std::string>{"-o", "u.txt"}, std::vector<std::string>{}}) {
    std::vector<std::string> args = {"list-undetected-evtx", "-q", "-t", "t.csv", "-e", "evtx"};
    args.insert(args.end(), output.begin(), output.end());
    r = runBrenok(args, f.dir.path);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Finished. \n---------------\nGreat! No undetected evtx files were found.\n\n" +
                         std::string(output.empty() ? "\n" : "Saved File u.txt\n\n"));
  }
  // The earlier list must be gone: a file that still named b.evtx would contradict the message on
  // the console.
  EXPECT_EQ(readFile(f.dir.file("u.txt")), "");
}

// These two list commands report such faults on standard error and leave standard output empty,
// whereas the split commands print their refusals of a timeline on standard output.
TEST(ListUnlistedFiles, EndsWithAMessageOnStandardErrorForWhatItCannotUse) {
  ListFixture f;
  writeFile(f.dir.file("empty.csv"), "");
  writeFile(f.dir.file("t.jsonl"), "{\"Timestamp\":\"t1\",\"EvtxFile\":\"a.evtx\"}\n");
  writeFile(f.dir.file("bom.csv"), "\xEF\xBB\xBF\"EvtxFile\"\r\n\"a.evtx\"\r\n");
  writeFile(f.dir.file("short.csv"), "\"Timestamp\",\"EvtxFile\"\n\"t1\",\"a.evtx\"\n\"t2\"\n");
  writeFile(f.dir.file("bad.csv"), "\"Timestamp\",\"Other\"\n\"t1\",\"x\"y\n");
  fs::create_directory(f.dir.file("none"));
  // One message covers three situations: a directory that is empty, one that does not exist and
  // one whose files have another extension, here the rules.
  const std::string notFound = "Target file does not exist in specified directory. Please check your option parameters.\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-t", "t.csv", "-e", "none"}, notFound},
      {{"-t", "t.csv", "-e", "missing"}, notFound},
      {{"-t", "t.csv", "-e", "rules"}, notFound},
      {{"-t", "empty.csv", "-e", "evtx"},
       "Coud not find the EvtxFile column. Please run dornavel with the verbose profile (-p option).\n"},
      {{"-t", "t.csv", "-e", "evtx", "-c", "evtxfile"},
       "Coud not find the evtxfile column. Please run dornavel with the verbose profile (-p option).\n"},
      {{"-t", "t.jsonl", "-e", "evtx"},
       "Failed to open 't.jsonl' because it is not in CSV format.\n"
       "Please specify a CSV that has been created with the Dornavel csv-timeline command.\n"},
      // Faults in data rows come before the missing column.
      {{"-t", "short.csv", "-e", "evtx"}, unhandled("input(3, 1) Error: 2 fields expected, 1 found", "CsvParsingError")},
      {{"-t", "bad.csv", "-e", "evtx"},
       unhandled("input(2, 9) Error: \",\" or line break expected after a closing quote", "CsvParsingError")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[3]);
    std::vector<std::string> args = {"list-undetected-evtx", "-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = runBrenok(args, f.dir.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // A byte-order mark does not hide the first column's name.
  RunResult r = runBrenok({"list-undetected-evtx", "-q", "-t", "bom.csv", "-e", "evtx"}, f.dir.path);
  EXPECT_EQ(r.code, 0) << r.err;
}

TEST(ListUnlistedFiles, RefusesTimelinesItCannotReadAndAnOutputThatIsTheTimeline) {
  ListFixture f;
  const std::string timeline = readFile(f.dir.file("t.csv"));
  // The two paths are spelled differently but lead to the same file, so comparing the texts of the
  // options would not be enough to notice it.
  RunResult r = runBrenok({"list-unused-rules", "-q", "-t", "t.csv", "-r", "rules", "-o", "./t.csv"}, f.dir.path);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "The output file './t.csv' is the input file 't.csv'. Please specify a different output file path.\n");
  // The timeline must still be whole, so the check has to come before the output is opened for
  // writing.
  EXPECT_EQ(readFile(f.dir.file("t.csv")), timeline);

  r = runBrenok({"list-unused-rules", "-q", "-t", "missing.csv", "-r", "rules"}, f.dir.path);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "The file 'missing.csv' does not exist. Please specify a valid file path.\n");

  // Switching to another user takes root, so without it this part is left out and the checks above
  // still count.
  if (geteuid() == 0) {
    // The directory is opened to other users and the timeline closed to them, so that the file's
    // own mode is what stops the run. Paths are absolute because no working directory is passed.
    chmod(f.dir.path.c_str(), 0755);
    chmod(f.dir.file("t.csv").c_str(), 0600);
    r = runBrenokUnprivileged({"list-unused-rules", "-q", "-t", f.dir.file("t.csv"), "-r", f.dir.file("rules")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "Cannot open the file. Please check that the file format is CSV. FilePath: " + f.dir.file("t.csv") +
                         "\n");
  }
}

TEST(ListUnlistedFiles, ASubdirectoryThatCannotBeListedEndsTheRun) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run brenok as a user who may not read a directory";
  ListFixture f;
  chmod(f.dir.path.c_str(), 0755);
  fs::create_directories(f.dir.file("evtx/locked"));
  fs::create_directories(f.dir.file("rules/win/locked"));
  writeFile(f.dir.file("evtx/locked/hidden.evtx"), "");
  writeFile(f.dir.file("rules/win/locked/hidden.yml"), "");
  chmod(f.dir.file("evtx/locked").c_str(), 0700);
  chmod(f.dir.file("rules/win/locked").c_str(), 0700);
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"list-undetected-evtx", "-e", "evtx"}, unhandled("cannot list: evtx/locked", "IOError")},
      {{"list-undetected-evtx", "-e", "evtx/"}, unhandled("cannot list: evtx/locked", "IOError")},
      {{"list-unused-rules", "-r", "rules"}, unhandled("cannot list: rules/win/locked", "IOError")},
      // The directory given, when it cannot be listed, holds no file.
      {{"list-undetected-evtx", "-e", "evtx/locked"},
       "Target file does not exist in specified directory. Please check your option parameters.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[2]);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-q", "-t", "t.csv"});
    RunResult r = runBrenokUnprivileged(args, f.dir.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

// ---------------------------------------------------------------------------------------------
// Failed writes

TEST(TimelineFileWrites, AFailedWriteEndsTheRunWithoutASavedLine) {
  ListFixture f;
  std::string json, csv = standardHeader + "\n";
  // Far more than the 4 bytes allowed below, for both split commands. The third command writes
  // "b.evtx" and two line feeds, 8 bytes, which is over the limit too.
  for (int i = 0; i < 50; ++i) {
    json += "{\"Computer\":\"A\",\"n\":" + std::to_string(i) + "}\n";
    csv += "\"t\",\"A\",\"" + std::to_string(i) + "\"\n";
  }
  writeFile(f.dir.file("t.jsonl"), json);
  writeFile(f.dir.file("c.csv"), csv);
  const struct {
    std::vector<std::string> args;
    std::string file;
  } cases[] = {
      {{"split-json-timeline", "-q", "-t", "t.jsonl", "-o", "json"}, "json/A-DornavelResults.jsonl"},
      {{"split-csv-timeline", "-q", "-t", "c.csv", "-o", "csv"}, "csv/A-DornavelResults.csv"},
      {{"list-undetected-evtx", "-q", "-t", "t.csv", "-e", "evtx", "-o", "u.txt"}, "u.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    // A file-size limit makes the write fail as on a full disk.
    RunResult r = runBrenokUnder({"prlimit", "--fsize=4"}, c.args, f.dir.path);
    EXPECT_EQ(r.code, 1);
    // The path in the report is the one made from the -o option, relative as it was given.
    EXPECT_EQ(r.err, unhandled("cannot write: " + c.file, "IOError"));
    // The search is for "Saved" alone because the commands word the line differently: "Saved
    // file:" for the splits and "Saved File" for the lists.
    EXPECT_EQ(r.out.find("Saved"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Elapsed"), std::string::npos) << r.out;
  }
}

// ---------------------------------------------------------------------------------------------
// The samples

TEST(TimelineFileSamples, EveryCommandFindsSomething) {
  TempDir dir;
  const std::string samples = std::string(BRENOK_SOURCE_DIR) + "/samples/";
  const struct {
    std::vector<std::string> args;
    std::string found;
  } cases[] = {
      {{"split-json-timeline", "-t", samples + "timeline.jsonl", "-o", dir.file("json")}, "Saved file: "},
      {{"split-csv-timeline", "-t", samples + "timeline.csv", "-o", dir.file("csv")}, "Saved file: "},
      {{"list-undetected-evtx", "-t", samples + "timeline.csv", "-e", samples + "logs"}, "Undetected evtx file identified.\n"},
      {{"list-unused-rules", "-t", samples + "timeline.csv", "-r", samples + "rules"}, "Unused rule file identified.\n"},
  };
  // A copy, since the table is const and -q is added to the arguments.
  for (auto c : cases) {
    SCOPED_TRACE(c.args[0]);
    c.args.push_back("-q");
    RunResult r = runBrenok(c.args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Looks for a fixed phrase and not for names or counts, so the samples can change without
    // breaking the test as long as each command still has something to report.
    EXPECT_NE(r.out.find(c.found), std::string::npos) << r.out;
  }
}

}  // namespace
