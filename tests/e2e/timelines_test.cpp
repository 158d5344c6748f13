// End-to-end cases of list-undetected-evtx and list-unused-rules.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace {

namespace fs = std::filesystem;

std::string unhandled(const std::string& message, const std::string& kind) {
  return "Error: unhandled exception: " + message + " [" + kind + "]\n";
}

// ---------------------------------------------------------------------------------------------
// list-undetected-evtx and list-unused-rules

// A verbose timeline and the trees it is compared with: a.evtx and x.yml are detected.
struct ListFixture {
  TempDir dir;
  ListFixture() {
    writeFile(dir.file("t.csv"),
              "\"Timestamp\",\"Computer\",\"EvtxFile\",\"RuleFile\"\r\n"
              "\"t1\",\"PC1\",\"C:\\Logs\\a.evtx\",\"rules\\x.yml\"\r\n"
              "\"t2\",\"PC1\",\"a.evtx\",\"\"\r\n");
    fs::create_directories(dir.file("evtx/sub"));
    fs::create_directories(dir.file("elsewhere"));
    fs::create_directories(dir.file("rules/win"));
    for (const char* file : {"evtx/a.evtx", "evtx/sub/b.evtx", "evtx/sub/a.evtx", "evtx/Security.EVTX",
                             "elsewhere/c.evtx", "rules/win/x.yml", "rules/r1.yml"}) {
      writeFile(dir.file(file), "");
    }
    fs::create_directory_symlink(dir.file("elsewhere"), dir.file("evtx/lnk"));
  }
};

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
  writeFile(f.dir.file("u.txt"), "an older list that is longer\n");
  RunResult r = runBrenok({"list-undetected-evtx", "-q", "-t", "t.csv", "-e", "evtx", "-o", "u.txt"}, f.dir.path);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "Finished. \n---------------\nUndetected evtx file identified.\n\n"
            "50.00% of the evtx files did not have any detections.\nNumber of evtx files not detected: 1\n\n"
            "Saved File u.txt\n\n");
  EXPECT_EQ(readFile(f.dir.file("u.txt")), "b.evtx\n\n");

  // Everything detected: the file is left empty.
  fs::remove(f.dir.file("evtx/sub/b.evtx"));
  for (const auto& output : {std::vector<std::string>{"-o", "u.txt"}, std::vector<std::string>{}}) {
    std::vector<std::string> args = {"list-undetected-evtx", "-q", "-t", "t.csv", "-e", "evtx"};
    args.insert(args.end(), output.begin(), output.end());
    r = runBrenok(args, f.dir.path);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Finished. \n---------------\nGreat! No undetected evtx files were found.\n\n" +
                         std::string(output.empty() ? "\n" : "Saved File u.txt\n\n"));
  }
  EXPECT_EQ(readFile(f.dir.file("u.txt")), "");
}

TEST(ListUnlistedFiles, EndsWithAMessageOnStandardErrorForWhatItCannotUse) {
  ListFixture f;
  writeFile(f.dir.file("empty.csv"), "");
  writeFile(f.dir.file("t.jsonl"), "{\"Timestamp\":\"t1\",\"EvtxFile\":\"a.evtx\"}\n");
  writeFile(f.dir.file("bom.csv"), "\xEF\xBB\xBF\"EvtxFile\"\r\n\"a.evtx\"\r\n");
  writeFile(f.dir.file("short.csv"), "\"Timestamp\",\"EvtxFile\"\n\"t1\",\"a.evtx\"\n\"t2\"\n");
  writeFile(f.dir.file("bad.csv"), "\"Timestamp\",\"Other\"\n\"t1\",\"x\"y\n");
  fs::create_directory(f.dir.file("none"));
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
  RunResult r = runBrenok({"list-unused-rules", "-q", "-t", "t.csv", "-r", "rules", "-o", "./t.csv"}, f.dir.path);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "The output file './t.csv' is the input file 't.csv'. Please specify a different output file path.\n");
  EXPECT_EQ(readFile(f.dir.file("t.csv")), timeline);

  r = runBrenok({"list-unused-rules", "-q", "-t", "missing.csv", "-r", "rules"}, f.dir.path);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "The file 'missing.csv' does not exist. Please specify a valid file path.\n");

  if (geteuid() == 0) {
    chmod(f.dir.path.c_str(), 0755);
    chmod(f.dir.file("t.csv").c_str(), 0600);
    r = runBrenokUnprivileged({"list-unused-rules", "-q", "-t", f.dir.file("t.csv"), "-r", f.dir.file("rules")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "Cannot open the file. Please check that the file format is CSV. FilePath: " + f.dir.file("t.csv") +
                         "\n");
  }
}

}  // namespace
