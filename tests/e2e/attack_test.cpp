// End-to-end cases of ttp-summary and ttp-visualize, and of the lookup data they ship with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness.h"

// Runs the brenok program on small timelines in temporary directories and compares its exit code,
// console text and written files with expected values, mostly byte for byte. The helpers build the
// expected text: the head functions give the opening lines, footer the closing ones, and layerOf a
// whole layer file. Elapsed times vary, so output passes through maskElapsed before it is compared
// with footer. Layer validation and the lookup data script run in a Python child process, which
// inherits this process's environ.
extern char** environ;

namespace {

// Both commands print this hint when no tag was found. It already ends in a line feed, so the
// added "\n" in the expectations makes a blank line before the footer.
const std::string noTags =
    "No MITRE ATT&CK tags were found in the Dornavel results.\n"
    "Please run your Dornavel scan with a profile that includes the %MitreTags% field. (ex: -p verbose)\n";
const std::string footer = "Elapsed time: H hours, M minutes, S seconds\n\n";

// totalLines is the number of line feeds plus one, not the number of records: one record ended by
// a line feed is expected as 2.
std::string summaryHead(int totalLines) {
  return "Started the TTP Summary command.\nThis command outputs TTP summary.\n\n"
         "Counting total lines. Please wait.\nTotal lines: " +
         std::to_string(totalLines) + "\n\n";
}

std::string visualizeHead(int totalLines) {
  return "Started the TTP Visualize command.\n"
         "This command extracts TTPs and creates a JSON file to visualize in MITRE ATT&CK Navigator.\n\n"
         "Counting total lines. Please wait.\nTotal lines: " +
         std::to_string(totalLines) + "\n\n";
}

// A working directory holding the hand-written lookup data and the given timeline as t.jsonl.
struct SummaryDir {
  TempDir dir;
  // The lookup data must have exactly this name, because ttp-summary looks for mitre-attack.json
  // in its working directory and takes no option for it here.
  explicit SummaryDir(const std::string& timeline) {
    writeFile(dir.file("mitre-attack.json"), readFile(fixture("attack/mitre-attack.json")));
    writeFile(dir.file("t.jsonl"), timeline);
  }
  // Without extra arguments the result is a table on the console; {"-o", "s.csv"} writes a CSV
  // file into the same directory. Files stay between calls, so one test can run the command twice
  // on the same input.
  RunResult run(std::vector<std::string> extra = {}) const {
    std::vector<std::string> args{"ttp-summary", "-q", "-t", "t.jsonl"};
    args.insert(args.end(), extra.begin(), extra.end());
    return runBrenok(args, dir.path);
  }
};

// Each tag must come as finished JSON text, with its quotes and escapes, because it is inserted
// unchanged. The result has no final line feed, which counts in the byte sizes the tests expect.
std::string layerOf(const std::vector<std::string>& quotedTags) {
  std::string text =
      "{\n"
      "  \"name\": \"Dornavel detection result heatmap\",\n"
      "  \"versions\": {\n"
      "    \"attack\": \"14\",\n"
      "    \"navigator\": \"4.9.1\",\n"
      "    \"layer\": \"4.5\"\n"
      "  },\n"
      "  \"domain\": \"enterprise-attack\",\n"
      "  \"description\": \"Dornavel detection result heatmap\",\n"
      "  \"techniques\": [";
  for (size_t i = 0; i < quotedTags.size(); ++i) {
    // The separator goes before each entry, so no comma follows the last one, which JSON would not
    // accept.
    text += i == 0 ? "\n" : ",\n";
    text += "    {\n      \"color\": \"#fd8d3c\",\n      \"techniqueID\": " + quotedTags[i] + "\n    }";
  }
  return text + "\n  ]\n}";
}

// Runs Debian's Python (the one with python3-jsonschema) on the arguments; returns its exit code.
int runPython(const std::vector<std::string>& args) {
  std::vector<std::string> storage{"/usr/bin/python3"};
  storage.insert(storage.end(), args.begin(), args.end());
  // The pointers refer to the strings' own buffers, so storage must be complete before this loop
  // and must not change or go away until the child has been spawned.
  std::vector<char*> argv;
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid;
  // posix_spawn does not search PATH, hence the absolute path in argv[0]. A failed start gives -1,
  // which no exit code can equal.
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit code and also gives -1, so it matches neither the 0 nor
  // the 1 that the tests expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// With -c, sys.argv[0] is "-c", so the schema is the first argument and the layer the second. A
// failed check raises an exception that nothing catches, and Python then exits with 1; 0 means
// that both the schema and the layer passed.
const char* const validateLayer =
    "import json, sys, jsonschema\n"
    "schema = json.load(open(sys.argv[1]))\n"
    "jsonschema.Draft7Validator.check_schema(schema)\n"
    "jsonschema.validate(json.load(open(sys.argv[2])), schema)\n";

}  // namespace

TEST(TtpSummary, CountsResolvedTagsPerComputerInMatrixOrder) {
  SummaryDir d(
      "{\"Computer\":\"ws01\",\"MitreTags\":[\"T1490\",\"T1082\"]}\n"
      "{\"Computer\":\"WS01\",\"MitreTags\":[\"T1059.001\",\"T1059.001\",\"T1086\"]}\n"  // equal names: one row
      "{\"Computer\":\"ws01\",\"MitreTags\":[\"T1082\",\"TCASE\",\"T1490\"]}\n"  // a tactic outside the 14 stops
      "not json\n"
      "\n"
      "{\"MitreTags\":[\"T1082\"]}\n"                         // no Computer
      "{\"Computer\":\"ws01\",\"MitreTags\":\"T1082\"}\n"     // not an array
      "[{\"Computer\":\"ws01\",\"MitreTags\":[\"T1082\"]}]\n"  // not an object
      "{\"Computer\":7,\"MitreTags\":[\"T1078\",5,\"TUNKNOWN\",\"T1059\"]}\n"
      "{\"Computer\":\"ws01\",\"MitreTags\":[\"T1059\",\"TNOSUB\",\"T1082\"]}\n"  // a missing member stops
      "{\"Computer\":\"ws01\",\"MitreTags\":[\"TTEXT\",\"T1082\"]}\n"             // so does an entry that is text
      "{\"Computer\":\"db,01\",\"MitreTags\":[\"T1560\",\"TNAMES\"]}\r\n"
      "{\"Computer\":\"ws01\",\"MitreTags\":[\"T1059.001\"],\"Extra\":1e999}\n");
  // The 13 lines each end in a line feed, hence the total of 14. Skipped lines, even the blank one
  // and the one that is not JSON, count towards it.
  RunResult r = d.run({"-o", "s.csv"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Rows sort by computer in byte order, so WS01 comes before db,01 and ws01, then by tactic,
  // technique and sub-technique. The 3 for WS01 is T1059.001 twice plus T1086, which resolves to
  // the same names. Discovery for ws01 is 2: tags before a stopping entry still count, those after
  // it do not. A Computer that is not text becomes an empty name, while a record without one gives
  // no row.
  const std::string csv =
            "Computer,Tactic,Technique,Sub-Technique,Count\r\n"
            ",03. Initial Access,Valid Accounts,,1\r\n"
            ",04. Execution,Command and Scripting Interpreter,,1\r\n"
            "WS01,04. Execution,Command and Scripting Interpreter,PowerShell,3\r\n"
            "\"db,01\",11. Collection,,,1\r\n"
            "\"db,01\",11. Collection,\"Archive \"\"Collected\"\" Data, Utility\",\"Line\nBreak\",1\r\n"
            "ws01,04. Execution,Command and Scripting Interpreter,,1\r\n"
            "ws01,04. Execution,Command and Scripting Interpreter,PowerShell,1\r\n"
            "ws01,09. Discovery,System Information Discovery,,2\r\n"
            "ws01,14. Impact,Inhibit System Recovery,,1\r\n";
  EXPECT_EQ(readFile(d.dir.file("s.csv")), csv);
  EXPECT_THAT(csvFieldCounts(d.dir.file("s.csv")), testing::Each(5u));  // quoted cells stay one field
  EXPECT_EQ(maskElapsed(r.out),
            summaryHead(14) + "\nSaved results to s.csv (" + std::to_string(csv.size()) + " Bytes)\n\n\n" + footer);
}

TEST(TtpSummary, PrintsTheTableAndReplacesAnEarlierFile) {
  SummaryDir d("{\"Computer\":\"PC\",\"MitreTags\":[\"T1490\",\"T1490\"]}\n");
  RunResult r = d.run();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(maskElapsed(r.out),
            summaryHead(2) +
                "\n"
                "┌──────────┬────────────┬─────────────────────────┬───────────────┬───────┐\n"
                "│ Computer │ Tactic     │ Technique               │ Sub-Technique │ Count │\n"
                "├──────────┼────────────┼─────────────────────────┼───────────────┼───────┤\n"
                "│ PC       │ 14. Impact │ Inhibit System Recovery │               │ 2     │\n"
                "└──────────┴────────────┴─────────────────────────┴───────────────┴───────┘\n"
                "\n\n" +
                footer);
  // The old file is far longer than the new CSV, so any bytes left over from it would make the
  // comparison fail.
  writeFile(d.dir.file("s.csv"), std::string(5000, 'x'));
  r = d.run({"-o", "s.csv"});
  EXPECT_EQ(readFile(d.dir.file("s.csv")),
            "Computer,Tactic,Technique,Sub-Technique,Count\r\nPC,14. Impact,Inhibit System Recovery,,2\r\n");
}

TEST(TtpSummary, NoResolvedTagGivesTheHeaderAndTheHint) {
  SummaryDir d("{\"Computer\":\"PC\",\"MitreTags\":[\"TUNKNOWN\"]}\n{\"Computer\":\"PC\"}\n");
  RunResult table = d.run();
  EXPECT_EQ(table.code, 0) << table.err;
  EXPECT_EQ(maskElapsed(table.out),
            summaryHead(3) +
                "\n"
                "┌──────────┬────────┬───────────┬───────────────┬───────┐\n"
                "│ Computer │ Tactic │ Technique │ Sub-Technique │ Count │\n"
                "└──────────┴────────┴───────────┴───────────────┴───────┘\n"
                "\n" +
                noTags + "\n" + footer);
  // With -o the file is still written when nothing resolved. It holds just the header: 45
  // characters plus CR LF make the 47 bytes reported.
  RunResult csv = d.run({"-o", "s.csv"});
  EXPECT_EQ(csv.code, 0) << csv.err;
  EXPECT_EQ(readFile(d.dir.file("s.csv")), "Computer,Tactic,Technique,Sub-Technique,Count\r\n");
  EXPECT_EQ(maskElapsed(csv.out), summaryHead(3) + "\nSaved results to s.csv (47 Bytes)\n\n" + noTags + "\n" + footer);
}

TEST(TtpSummary, MissingOrBrokenInputsEndTheRun) {
  const std::string fileMissing = "' does not exist. Please specify a valid file path.\n";
  const std::string notJsonl =
      "Failed to open 't.jsonl' because it is not in JSONL format.\n"
      "Please specify a JSONL-formatted file that has been created with the Dornavel json-timeline command and -L "
      "or --JSONL-output option.\n\n";
  const std::string record = "{\"Computer\":\"PC\",\"MitreTags\":[\"T1490\"]}\n";
  const struct {
    const char* name;
    std::string timeline;  // empty: no timeline file
    std::string lookup;    // empty: no mitre-attack.json; "/": a directory of that name
    std::vector<std::string> extra;
    std::string out, err;
  } cases[] = {
      {"no timeline", "", "{}", {}, "The file 't.jsonl" + fileMissing, ""},
      {"no timeline and no lookup data", "", "", {}, "The file 't.jsonl" + fileMissing, ""},
      {"no lookup data", record, "", {}, "The file 'mitre-attack.json" + fileMissing, ""},
      {"lookup data is a directory", record, "/", {}, "The file 'mitre-attack.json" + fileMissing, ""},
      {"timeline not JSONL", "{\"Computer\":\n", "{}", {}, notJsonl, ""},
      {"lookup data not JSON", record, "{\n  \"T1\": {\"Tactic\": \"Execution\",}\n}\n", {}, summaryHead(2),
       "Error: unhandled exception: input(2, 32) Error: string literal expected [JsonParsingError]\n"},
      {"lookup data not an object", record, "[{\"T1\": {}}]", {}, summaryHead(2),
       "Error: unhandled exception: not an object: mitre-attack.json [JsonKindError]\n"},
      // The file fails before the empty line that comes before its saved line.
      {"output cannot be created", record, "{}", {"-o", "missing/s.csv"}, summaryHead(2),
       "Error: unhandled exception: cannot open: missing/s.csv [IOError]\n"},
      {"output cannot be written", record, "{}", {"-o", "/dev/full"}, summaryHead(2),
       "Error: unhandled exception: cannot write: /dev/full [IOError]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (!c.timeline.empty()) writeFile(dir.file("t.jsonl"), c.timeline);
    if (c.lookup == "/") {
      mkdir(dir.file("mitre-attack.json").c_str(), 0755);
    } else if (!c.lookup.empty()) {
      writeFile(dir.file("mitre-attack.json"), c.lookup);
    }
    std::vector<std::string> args{"ttp-summary", "-q", "-t", "t.jsonl"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    RunResult r = runBrenok(args, dir.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(TtpSummary, UnreadableLookupDataEndsTheRunWithTheReport) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run brenok as another user";
  SummaryDir d("{\"Computer\":\"PC\",\"MitreTags\":[\"T1490\"]}\n");
  chmod(d.dir.path.c_str(), 0755);
  chmod(d.dir.file("t.jsonl").c_str(), 0644);
  chmod(d.dir.file("mitre-attack.json").c_str(), 0);
  RunResult r = runBrenokUnprivileged({"ttp-summary", "-q", "-t", "t.jsonl"}, d.dir.path);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, summaryHead(2));
  EXPECT_EQ(r.err, "Error: unhandled exception: cannot open: mitre-attack.json [IOError]\n");
}

TEST(TtpVisualize, OneTagGivesTheLayerOfOneTechnique) {
  TempDir dir;
  // Neither a Computer nor a mitre-attack.json is needed here: ttp-visualize takes the tags as
  // they are and does not look them up.
  writeFile(dir.file("t.jsonl"), "{\"MitreTags\":[\"T1059\"]}\n");
  RunResult r = runBrenok({"ttp-visualize", "-q", "-t", "t.jsonl"}, dir.path);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readFile(dir.file("mitre-attack-navigator.json")), layerOf({"\"T1059\""}));
  EXPECT_EQ(maskElapsed(r.out), visualizeHead(2) + "\nSaved file: mitre-attack-navigator.json (312 Bytes)\n\n" + footer);
}

TEST(TtpVisualize, EveryTagOccurrenceInTimelineOrderWithEscapes) {
  TempDir dir;
  writeFile(dir.file("t.jsonl"),
            "{\"MitreTags\":[\"T1059\",\"T1059\"],\"Computer\":5}\n"
            "{\"MitreTags\":[]}\n"
            "{\"Computer\":\"PC\"}\n"
            "not json\n"
            "\n"
            "{\"MitreTags\":\"T1000\"}\n"
            "[\"T1000\"]\n"
            "{\"MitreTags\":[\"a\\\"b\\\\c\",5,\"tab\\there\\u0001\",\"\xc3\xa9\"]}\r\n"
            "{\"MitreTags\":[\"T1003.001\"]}");
  RunResult r = runBrenok({"ttp-visualize", "-q", "-t", "t.jsonl", "-o", "layer.json"}, dir.path);
  EXPECT_EQ(r.code, 0) << r.err;
  // Repeated tags stay separate entries. The number 5 becomes an empty ID, whereas ttp-summary
  // skips such an entry. Quotes, backslashes and control characters come out escaped, and the two
  // UTF-8 bytes of the accented letter unchanged.
  const std::string expected = layerOf({"\"T1059\"", "\"T1059\"", "\"a\\\"b\\\\c\"", "\"\"", "\"tab\\there\\u0001\"",
                                        "\"\xc3\xa9\"", "\"T1003.001\""});
  EXPECT_EQ(readFile(dir.file("layer.json")), expected);
  // The last line has no line feed, so eight line feeds give a total of 9.
  EXPECT_EQ(maskElapsed(r.out), visualizeHead(9) + "\nSaved file: layer.json (" +
                                    std::to_string(expected.size()) + " Bytes)\n\n" + footer);
}

TEST(TtpVisualize, TheLayerMeetsTheNavigatorLayerFormat) {
  TempDir dir;
  writeFile(dir.file("t.jsonl"), "{\"MitreTags\":[\"T1059.001\",\"T1105\"]}\n{\"MitreTags\":[\"T1059.001\"]}\n");
  // An assertion, since the validation below needs the file that this run writes.
  ASSERT_EQ(runBrenok({"ttp-visualize", "-q", "-t", "t.jsonl"}, dir.path).code, 0);
  const std::string schema = fixture("attack/navigator-layer-4.5.schema.json");
  EXPECT_EQ(runPython({"-c", validateLayer, schema, dir.file("mitre-attack-navigator.json")}), 0);
  // The check itself refuses a layer with a misspelt member.
  std::string bad = layerOf({"\"T1059\""});
  // 11 is the length of "techniqueID". The search cannot stop at "techniques" earlier in the text,
  // because the case of the next letter differs.
  writeFile(dir.file("bad.json"), bad.replace(bad.find("techniqueID"), 11, "techniqueId"));
  EXPECT_EQ(runPython({"-c", validateLayer, schema, dir.file("bad.json")}), 1);
}

TEST(TtpVisualize, NoTagLeavesAnEarlierFileAlone) {
  TempDir dir;
  writeFile(dir.file("t.jsonl"), "{\"MitreTags\":[]}\n{\"Computer\":\"PC\"}\n");
  // Unlike ttp-summary, which writes a header even without rows, ttp-visualize must not touch the
  // output file when it finds no tag.
  writeFile(dir.file("layer.json"), "earlier");
  RunResult r = runBrenok({"ttp-visualize", "-q", "-t", "t.jsonl", "-o", "layer.json"}, dir.path);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(readFile(dir.file("layer.json")), "earlier");
  EXPECT_EQ(maskElapsed(r.out), visualizeHead(3) + "\n" + noTags + "\n" + footer);
}

TEST(TtpVisualize, AnOutputThatCannotBeCreatedFailsAfterTheReadingPass) {
  TempDir dir;
  writeFile(dir.file("t.jsonl"), "{\"MitreTags\":[\"T1059\"]}\n{\"MitreTags\":[\"T1082\"]}\n");
  RunResult r = runBrenok({"ttp-visualize", "-q", "-t", "t.jsonl", "-o", "missing/layer.json"}, dir.path);
  EXPECT_EQ(r.code, 1);
  // The complete opening text shows that the lines were counted before the output file was opened.
  EXPECT_EQ(r.out, visualizeHead(3) + "\n");
  EXPECT_EQ(r.err, "Error: unhandled exception: cannot open: missing/layer.json [IOError]\n");
}

TEST(AttackLookupData, TheShippedFileIsWhatTheScriptDerivesFromTheBundle) {
  TempDir dir;
  const std::string source = BRENOK_SOURCE_DIR;
  ASSERT_EQ(runPython({source + "/scripts/mitre-attack.py", fixture("attack/enterprise-attack-18.1-techniques.json"),
                       dir.file("mitre-attack.json")}),
            0);
  // The comparison is byte for byte, so a change to the script that alters its output, or to the
  // bundle fixture, needs data/mitre-attack.json generated again.
  EXPECT_EQ(readFile(dir.file("mitre-attack.json")), readFile(source + "/data/mitre-attack.json"));
}

TEST(AttackLookupData, RevokedIdsWithoutATechniqueInUseGetNoEntry) {
  TempDir dir;
  // T2 is revoked by the deprecated T3; T4 and T5 revoke each other; T6 reaches T1 through the
  // revoked T7.
  auto technique = [](const std::string& id, const std::string& attackId, const std::string& flag) {
    return R"({"type":"attack-pattern","id":")" + id + R"(","name":"N)" + attackId +
           R"(","external_references":[{"source_name":"mitre-attack","external_id":")" + attackId +
           R"("}],"kill_chain_phases":[{"kill_chain_name":"mitre-attack","phase_name":"execution"}])" + flag + "}";
  };
  auto revokedBy = [](const std::string& from, const std::string& to) {
    return R"({"type":"relationship","id":"r)" + from + to +
           R"(","relationship_type":"revoked-by","source_ref":")" + from + R"(","target_ref":")" + to + "\"}";
  };
  const std::string revoked = R"(,"revoked":true)";
  writeFile(dir.file("bundle.json"),
            R"({"type":"bundle","objects":[{"type":"x-mitre-matrix","id":"m","tactic_refs":["t"]},)"
            R"({"type":"x-mitre-tactic","id":"t","name":"Execution","x_mitre_shortname":"execution"},)" +
                technique("a", "T1", "") + "," + technique("b", "T2", revoked) + "," +
                technique("c", "T3", R"(,"x_mitre_deprecated":true)") + "," + revokedBy("b", "c") + "," +
                technique("d", "T4", revoked) + "," + technique("e", "T5", revoked) + "," + revokedBy("d", "e") +
                "," + revokedBy("e", "d") + "," + technique("f", "T6", revoked) + "," +
                technique("g", "T7", revoked) + "," + revokedBy("f", "g") + "," + revokedBy("g", "a") + "]}");
  ASSERT_EQ(runPython({std::string(BRENOK_SOURCE_DIR) + "/scripts/mitre-attack.py", dir.file("bundle.json"),
                       dir.file("mitre-attack.json")}),
            0);
  const std::string entry = R"({
    "Tactic": "Execution",
    "Technique": "NT1",
    "Sub-Technique": ""
  })";
  EXPECT_EQ(readFile(dir.file("mitre-attack.json")),
            "{\n  \"T1\": " + entry + ",\n  \"T6\": " + entry + ",\n  \"T7\": " + entry + "\n}\n");
}

TEST(AttackLookupData, KnownTagsResolveThroughTheShippedFile) {
  TempDir dir;
  writeFile(dir.file("mitre-attack.json"), readFile(std::string(BRENOK_SOURCE_DIR) + "/data/mitre-attack.json"));
  // T1055.011: a sub-technique of Privilege Escalation and Defense Evasion; T1078: a technique of
  // four tactics; T1086 revoked by T1059.001; T1150 revoked by T1547.011, itself revoked by T1647;
  // T1064 deprecated.
  writeFile(dir.file("t.jsonl"),
            "{\"Computer\":\"PC\",\"MitreTags\":[\"T1059.001\",\"T1055.011\",\"T1078\",\"T1086\",\"T1150\",\"T1064\","
            "\"T1647\"]}\n");
  RunResult r = runBrenok({"ttp-summary", "-q", "-t", "t.jsonl", "-o", "s.csv"}, dir.path);
  EXPECT_EQ(r.code, 0) << r.err;
  // Six of the seven tags are counted. T1086 adds to PowerShell, making 2, and T1150 follows both
  // replacements to join T1647, also 2. T1055.011 and T1078 belong to several tactics but get one
  // row each, under a single tactic. T1064 gives no row.
  EXPECT_EQ(readFile(dir.file("s.csv")),
            "Computer,Tactic,Technique,Sub-Technique,Count\r\n"
            "PC,03. Initial Access,Valid Accounts,,1\r\n"
            "PC,04. Execution,Command and Scripting Interpreter,PowerShell,2\r\n"
            "PC,06. Privilege Escalation,Process Injection,Extra Window Memory Injection,1\r\n"
            "PC,07. Defense Evasion,Plist File Modification,,2\r\n");
}

TEST(AttackLookupData, BothCommandsFindSomethingInTheSampleTimeline) {
  const std::string source = BRENOK_SOURCE_DIR;
  // The working directory is the data directory, so the command finds the shipped
  // mitre-attack.json there; the timeline therefore needs a path that does not depend on it.
  RunResult summary = runBrenok({"ttp-summary", "-q", "-t", source + "/samples/timeline.jsonl"}, source + "/data");
  EXPECT_EQ(summary.code, 0) << summary.err;
  // This matches one printed line of a row whose cells are wrapped. The padding is part of the
  // text, so sample data that changes the column widths breaks the match too.
  EXPECT_NE(summary.out.find("│ WS07.lab.examp │ 04. Execution   │ Command and     │ PowerShell      │ 2     │"),
            std::string::npos)
      << summary.out;
  TempDir dir;
  // The layer is written to the working directory under its default name, so a temporary one keeps
  // it out of the source tree.
  RunResult layer = runBrenok({"ttp-visualize", "-q", "-t", source + "/samples/timeline.jsonl"}, dir.path);
  EXPECT_EQ(layer.code, 0) << layer.err;
  EXPECT_NE(layer.out.find("Saved file: mitre-attack-navigator.json ("), std::string::npos) << layer.out;
  EXPECT_EQ(runPython({"-c", validateLayer, fixture("attack/navigator-layer-4.5.schema.json"),
                       dir.file("mitre-attack-navigator.json")}),
            0);
}
