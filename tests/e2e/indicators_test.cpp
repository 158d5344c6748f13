// list-domains, list-ip-addresses and list-hashes: console output, list files and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// Every run takes a different time, so the digits are replaced by H, M and S. A comparison with
// this text works only on output that went through maskElapsed first.
const std::string footer = "Elapsed time: H hours, M minutes, S seconds\n\n";

// The reported total is one more than the number of newline-terminated records: the tests write
// one record and expect 2, or two records and expect 3. Keep that extra one in mind when adding a
// record to a timeline.
std::string lineCount(int lines) {
  return "Counting total lines. Please wait.\n\nTotal lines: " + std::to_string(lines) + "\n\n";
}

const std::string domainsHead =
    "Started the List Domains command\n\n"
    "Local queries to workstations are filtered out by default, but can be included with -w, --includeWorkstations.\n"
    "Sub-domains are also filtered out by default, but can be included with -s, --includeSubdomains.\n"
    "Domains ending with .lan, .LAN or .local are filtered out.\n\n";
// Kept apart from domainsHead because the line count is printed between the two, so an expected
// output is head, lineCount, work, result, footer in that order.
const std::string domainsWork = "Extracting domain queries from Sysmon 22 events. Please wait.\n\n";

const std::string ipHead =
    "Started the List IP Addresses command\n\n"
    "Inbound traffic is included by default but can be disabled with -i=false.\n"
    "Outbound traffic is included by default but can be disabled with -O=false.\n"
    "Private IP addresses are not included by default but can be enabled with -p.\n\n";
const std::string ipWork = "Extracting IP addresses from various logs. Please wait.\n\n";

// There is no matching work constant for this command, since its next line names the chosen level
// and is worded differently for critical.
const std::string hashesHead =
    "Started the List Hashes command\n\n"
    "This command will extract out unique MD5, SHA1, SHA256 and Import hashes from Sysmon 1 process creation "
    "events.\n"
    "By default, a minimum level of high will be used to extract only hashes of processes with a high likelihood of "
    "being malicious.\n"
    "You can change the minimum level of alerts with -l, --level (ex: -l low).\n"
    "For example, -l=informational for a minimum level of informational, which will extract out all hashes.\n\n";

// The lines of a list file as a sorted multiset; every line must end with CR LF.
std::vector<std::string> listLines(const std::string& path) {
  const std::string content = readFile(path);
  // An empty file is accepted because a run that lists nothing leaves one. EXPECT is used since
  // the fatal ASSERT macros cannot be used in a function that returns a value.
  EXPECT_TRUE(content.empty() || content.ends_with("\r\n")) << path << " has an unterminated line";
  std::vector<std::string> lines = splitLines(content, "\r\n");
  // Sorting makes the order in the file irrelevant but keeps duplicates, so a value written twice
  // still fails a comparison. The order is by byte: "B.C" comes before "b.c", and expected lists
  // have to be written that way.
  std::sort(lines.begin(), lines.end());
  return lines;
}

// One timeline record with the given Details JSON (or none when empty).
std::string record(const std::string& channel, const std::string& eventId, const std::string& details,
                   const std::string& level = "info") {
  // Channel, event ID and details are pasted in as raw JSON, so the caller decides their kind:
  // R"("Sec")" becomes a string and 4624 a number. Only the level gets its quotes here.
  std::string line = R"({"Timestamp":"2025-03-14 09:12:33.123 +01:00","Computer":"WS01","Level":")" + level +
                     R"(","Channel":)" + channel + R"(,"EventID":)" + eventId;
  // An empty argument leaves the member out altogether, which is a different case from passing
  // "{}", a Details object with nothing in it.
  if (!details.empty()) line += R"(,"Details":)" + details;
  return line + "}\n";
}

void expectUnhandled(const RunResult& run, const std::string& report) {
  // The whole error stream is compared, so one additional line of output fails the check. The
  // report has to include the bracketed error kind at its end.
  EXPECT_EQ(run.err, "Error: unhandled exception: " + report + "\n");
  EXPECT_EQ(run.code, 1);
}

// ---------------------------------------------------------------------------------------------
// list-domains

TEST(ListDomains, PrintsCountAndSavedFile) {
  TempDir dir;
  const std::string out = dir.file("domains.txt");
  // Old content shows that the file is replaced: had the run appended to it, both the size and the
  // listed lines would differ.
  writeFile(out, "stale content that must go\r\n");
  const RunResult run = runBrenok({"list-domains", "-q", "-t", fixture("indicators/domains.jsonl"), "-o", out});
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.code, 0);
  // The size covers the five lines with their CR LF: 5 + 5 + 9 + 11 + 9 = 39 bytes. The path is
  // printed as it was given, here the full one.
  EXPECT_EQ(maskElapsed(run.out), domainsHead + lineCount(26) + domainsWork + "\nDomains: 5\nSaved file: " + out +
                                      " (39 Bytes)\n\n" + footer);
  // Case counts twice here. "B.C" and "b.c" are separate entries, and "pc1.LOCAL" and "pc1.Lan"
  // stay because the suffix filter knows only .lan, .LAN and .local in exactly that spelling.
  EXPECT_EQ(listLines(out), (std::vector<std::string>{"B.C", "b.c", "b.co.uk", "pc1.LOCAL", "pc1.Lan"}));
}

TEST(ListDomains, OptionsChooseFilteringAndShortening) {
  struct Case {
    std::vector<std::string> options;
    // Has to be in byte order and free of repeats, because it is compared with the sorted file and
    // its size is also the expected count.
    std::vector<std::string> lines;
  };
  // The fixture also holds records that never count (other channels and events, an EventID
  // written as text) and a query spanning a line break, which is never listed.
  const Case cases[] = {
      {{}, {"B.C", "b.c", "b.co.uk", "pc1.LOCAL", "pc1.Lan"}},
      {{"-s"}, {"A.B.C", "a.b.c", "b.c", "pc1.Lan", "x.b.co.uk", "x.pc1.LOCAL", "x.y.b.c"}},
      {{"-w"},
       {"", ".", "0.1", "B.C", "b.", "b.c", "b.co.uk", "corp.local", "in-addr.arpa", "pc1", "pc1.LAN", "pc1.LOCAL",
        "pc1.Lan", "pc1.lan"}},
      {{"-w", "-s"},
       {"", ".", "10.0.0.1", "4.3.2.1.in-addr.arpa", "A.B.C", "a.b.", "a.b.c", "b.c", "pc1", "pc1.LAN", "pc1.Lan",
        "pc1.corp.local", "pc1.lan", "x.b.co.uk", "x.pc1.LOCAL", "x.y.b.c"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<std::string> args{"list-domains", "-q", "-t", fixture("indicators/domains.jsonl"), "-o",
                                  dir.file("d.txt")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = runBrenok(args);
    // Stops the test at a failed run, because the checks below would otherwise report a missing or
    // partial file instead of the real error.
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(listLines(dir.file("d.txt")), c.lines) << ::testing::PrintToString(c.options);
    // The newlines on both sides pin the whole line; without the last one an expected count of 1
    // would also match "Domains: 14".
    EXPECT_NE(run.out.find("\nDomains: " + std::to_string(c.lines.size()) + "\n"), std::string::npos) << run.out;
  }
}

TEST(ListDomains, NoQueriesGiveAnEmptyFile) {
  TempDir dir;
  writeFile(dir.file("t.jsonl"), record(R"("Sec")", "4624", "{}"));
  writeFile(dir.file("d.txt"), "old\r\n");
  // The second argument is the directory the program runs in, so the relative names resolve inside
  // the temporary directory and are printed back as short names.
  const RunResult run = runBrenok({"list-domains", "-q", "-t", "t.jsonl", "-o", "d.txt"}, dir.path);
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(maskElapsed(run.out), domainsHead + lineCount(2) + domainsWork +
                                      "\nDomains: 0\nSaved file: d.txt (0 Bytes)\n\n" + footer);
  // The file is emptied even when there is nothing to list, so results of an earlier run cannot be
  // taken for this one.
  EXPECT_EQ(readFile(dir.file("d.txt")), "");
}

TEST(ListDomains, SizeIsTheWholeFile) {
  TempDir dir;
  std::string timeline;
  // Three distinct names of 10, 11 and 12 characters, the first repeated. With CR LF that makes 12
  // + 13 + 14 = 39 bytes and a count of 3; listing the repeat would give 51 bytes.
  for (const char* query : {"aaaaa.bbbb", "aaaaa.bbbbb", "aaaaa.bbbbbb", "aaaaa.bbbb"}) {
    timeline += record(R"("Sysmon")", "22", std::string(R"({"Query":")") + query + "\"}");
  }
  writeFile(dir.file("t.jsonl"), timeline);
  const RunResult run = runBrenok({"list-domains", "-q", "-t", "t.jsonl", "-o", "d.txt"}, dir.path);
  // The printed size is compared with the expected total and the next check does the same on disk,
  // so a size taken before the last bytes were written would show up.
  EXPECT_NE(run.out.find("\nDomains: 3\nSaved file: d.txt (39 Bytes)\n"), std::string::npos) << run.out;
  EXPECT_EQ(readFile(dir.file("d.txt")).size(), 39u);
}

TEST(ListDomains, BadRecordsEndTheRunAndLeaveTheOldFile) {
  struct Case {
    std::string timeline, report;
  };
  // Stands in front of each bad record, so a domain has already been found when the run fails.
  // That makes the untouched output file a real result and not just the effect of an empty list.
  const std::string good = record(R"("Sysmon")", "22", R"({"Query":"a.example.com"})");
  const Case cases[] = {
      // Details is required on every record, whatever its channel.
      {good + record(R"("Sec")", "4624", ""), "key not found: Details [KeyError]"},
      {good + R"({"Channel":"Sysmon","Details":{}})" + "\n", "key not found: EventID [KeyError]"},
      {good + R"({"EventID":22,"Details":{}})" + "\n", "key not found: Channel [KeyError]"},
      // A line that is JSON but not an object has no members at all.
      {good + "[1]\n", "not an object: Channel [JsonKindError]"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir.file("t.jsonl"), c.timeline);
    writeFile(dir.file("d.txt"), "kept\r\n");
    const RunResult run = runBrenok({"list-domains", "-q", "-t", "t.jsonl", "-o", "d.txt"}, dir.path);
    expectUnhandled(run, c.report);
    // The old list survives because the output is not opened until the whole timeline has been
    // read. Opening it earlier would truncate the file before the error occurs.
    EXPECT_EQ(readFile(dir.file("d.txt")), "kept\r\n");
  }
  // An empty line inside the timeline is not JSON.
  TempDir dir;
  // The first record already ends with a newline, so the added one forms an empty second line
  // between two valid records.
  writeFile(dir.file("t.jsonl"), good + "\n" + good);
  const RunResult run = runBrenok({"list-domains", "-q", "-t", "t.jsonl", "-o", "d.txt"}, dir.path);
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "Error: unhandled exception: input(2, 1) Error: { expected [JsonParsingError]\n");
  EXPECT_FALSE(pathExists(dir.file("d.txt")));
}

TEST(ListDomains, GuardsAndUnwritableOutput) {
  TempDir dir;
  RunResult run = runBrenok({"list-domains", "-q", "-t", "missing.jsonl", "-o", "d.txt"}, dir.path);
  // Comparing the whole output shows that the check comes before the introduction. A missing
  // timeline is an ordinary message on standard output, not an unhandled exception.
  EXPECT_EQ(run.out, "The file 'missing.jsonl' does not exist. Please specify a valid file path.\n");
  EXPECT_EQ(run.code, 1);

  writeFile(dir.file("t.jsonl"), record(R"("Sysmon")", "22", R"({"Query":"a.example.com"})"));
  // The timeline is valid this time, so the run gets as far as opening the output and fails on the
  // directory that does not exist.
  run = runBrenok({"list-domains", "-q", "-t", "t.jsonl", "-o", "nodir/d.txt"}, dir.path);
  expectUnhandled(run, "cannot open: nodir/d.txt [IOError]");
  EXPECT_EQ(run.out.find("Saved file"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// list-ip-addresses

TEST(ListIpAddresses, PrintsCountAndSavedFile) {
  TempDir dir;
  const RunResult run =
      runBrenok({"list-ip-addresses", "-q", "-t", fixture("indicators/ip-addresses.jsonl"), "-o", "ip.txt"}, dir.path);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.code, 0);
  // The nine entries include an empty value, which takes a line of its own. Their texts add up to
  // 63 characters, and nine CR LF pairs bring the file to 81 bytes.
  EXPECT_EQ(maskElapsed(run.out), ipHead + lineCount(17) + ipWork +
                                      "\nIP Addresss: 9\nSaved file: ip.txt (81 Bytes)\n\n" + footer);
}

TEST(ListIpAddresses, DirectionAndPrivateOptions) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> lines;
  };
  // Left out throughout: multicast and loopback forms, "Unknown", "-", non-text values, a record
  // without Details, and an address followed by CR LF.
  const std::vector<std::string> publicOnes{"",        "0",         "203.0.113.9", "224.0.0.1", "224.0.0.251",
                                            "3405803777", "8.8.8.8", "9.9.9.9",     "FE80::1"};
  const Case cases[] = {
      {{}, publicOnes},
      {{"-p"},
       {"", "0", "10.1.2.3", "127.0.0.2", "172.20.0.1", "192.168.0.5", "203.0.113.9", "224.0.0.1", "224.0.0.251",
        "3405803777", "8.8.8.8", "9.9.9.9", "FE80::1", "fe80::1"}},
      {{"-i"}, {"0", "224.0.0.251", "8.8.8.8", "9.9.9.9"}},
      {{"-O"}, {"", "203.0.113.9", "224.0.0.1", "3405803777", "8.8.8.8", "FE80::1"}},
      {{"--inbound=true", "--outbound:true"}, publicOnes},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<std::string> args{"list-ip-addresses", "-q", "-t", fixture("indicators/ip-addresses.jsonl"), "-o",
                                  dir.file("ip.txt")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = runBrenok(args);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(listLines(dir.file("ip.txt")), c.lines) << ::testing::PrintToString(c.options);
    EXPECT_NE(run.out.find("\nIP Addresss: " + std::to_string(c.lines.size()) + "\n"), std::string::npos);
  }
}

TEST(ListIpAddresses, NeitherDirectionStopsAfterTheFileChecks) {
  TempDir dir;
  writeFile(dir.file("t.jsonl"), record(R"("Sec")", "4624", R"({"SrcIP":"8.8.8.8"})"));
  RunResult run = runBrenok({"list-ip-addresses", "-q", "-i=false", "-O=false", "-t", "t.jsonl", "-o", "ip.txt"},
                            dir.path);
  // Nothing but this message is printed, so the run stops before the introduction, and the check
  // below shows that it creates no output.
  EXPECT_EQ(run.out, "You must enable inbound and/or outbound searching.\n\n");
  EXPECT_EQ(run.code, 1);
  EXPECT_FALSE(pathExists(dir.file("ip.txt")));

  // Bundled as -iO, the two bare options switch both directions off. The file message still wins,
  // which fixes the order: the timeline is checked before the directions.
  run = runBrenok({"list-ip-addresses", "-q", "-iO", "-t", "missing.jsonl", "-o", "ip.txt"}, dir.path);
  EXPECT_EQ(run.out, "The file 'missing.jsonl' does not exist. Please specify a valid file path.\n");
  EXPECT_EQ(run.code, 1);
}

TEST(ListIpAddresses, RecordsNeedChannelAndEventId) {
  TempDir dir;
  // The first record holds an address that would be listed, the second lacks EventID. The run has
  // to fail without writing the address already found.
  writeFile(dir.file("t.jsonl"), record(R"("Sec")", "4624", R"({"SrcIP":"8.8.8.8"})") +
                                     R"({"Channel":"Sec","Details":{"SrcIP":"9.9.9.9"}})" + "\n");
  const RunResult run = runBrenok({"list-ip-addresses", "-q", "-t", "t.jsonl", "-o", "ip.txt"}, dir.path);
  expectUnhandled(run, "key not found: EventID [KeyError]");
  EXPECT_FALSE(pathExists(dir.file("ip.txt")));
}

TEST(ListIpAddresses, NothingListedGivesAnEmptyFile) {
  TempDir dir;
  // One private address and one "-" placeholder: both members are read but neither qualifies under
  // the default options.
  writeFile(dir.file("t.jsonl"), record(R"("Sec")", "4624", R"({"SrcIP":"10.0.0.1","TgtIP":"-"})"));
  const RunResult run = runBrenok({"list-ip-addresses", "-q", "-t", "t.jsonl", "-o", "ip.txt"}, dir.path);
  EXPECT_EQ(maskElapsed(run.out),
            ipHead + lineCount(2) + ipWork + "\nIP Addresss: 0\nSaved file: ip.txt (0 Bytes)\n\n" + footer);
  EXPECT_EQ(readFile(dir.file("ip.txt")), "");
}

// ---------------------------------------------------------------------------------------------
// list-hashes

std::string hashesTail(const std::string& base, const std::vector<std::string>& sizes,
                       const std::vector<int>& counts) {
  // Sizes come as text with their unit and counts as numbers, both in the order MD5, SHA1, SHA256,
  // Import. Each list needs four entries, since they are indexed without a check. The text ends
  // with the footer, so it fits masked output only.
  return "\nSaved files:\n" + base + "-MD5-hashes.txt (" + sizes[0] + ")\n" + base + "-SHA1-hashes.txt (" +
         sizes[1] + ")\n" + base + "-SHA256-hashes.txt (" + sizes[2] + ")\n" + base + "-ImportHashes.txt (" +
         sizes[3] + ")\n\nHashes:\nMD5: " + std::to_string(counts[0]) + "\nSHA1: " + std::to_string(counts[1]) +
         "\nSHA256: " + std::to_string(counts[2]) + "\nImport: " + std::to_string(counts[3]) + "\n\n" + footer;
}

TEST(ListHashes, DefaultLevelHigh) {
  TempDir dir;
  const RunResult run =
      runBrenok({"list-hashes", "-q", "-t", fixture("indicators/hashes.jsonl"), "-o", "case-1"}, dir.path);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.code, 0);
  // The counts and the files differ on purpose. Four MD5 values were seen but only "", "A" and
  // "M1" are written, 2 + 3 + 4 = 9 bytes; two SHA1 values share a single line of 4 bytes.
  EXPECT_EQ(maskElapsed(run.out),
            hashesHead + lineCount(14) + "Scanning for process hashes with a minimal alert level of high\n\n" +
                hashesTail("case-1", {"9 Bytes", "4 Bytes", "12 Bytes", "4 Bytes"}, {4, 2, 3, 1}));
  // Duplicates are listed once but counted each time; "MD5=" gives an empty value, "MD5=A=B" the
  // value A; a value with a line break, lower-case or blank-prefixed names and records without
  // Hashes or Details add nothing.
  EXPECT_EQ(listLines(dir.file("case-1-MD5-hashes.txt")), (std::vector<std::string>{"", "A", "M1"}));
  EXPECT_EQ(listLines(dir.file("case-1-SHA1-hashes.txt")), (std::vector<std::string>{"S1"}));
  EXPECT_EQ(listLines(dir.file("case-1-SHA256-hashes.txt")), (std::vector<std::string>{"H1", "H2", "H3"}));
  EXPECT_EQ(listLines(dir.file("case-1-ImportHashes.txt")), (std::vector<std::string>{"I1"}));
}

TEST(ListHashes, LevelChoosesRecords) {
  TempDir dir;
  RunResult run =
      runBrenok({"list-hashes", "-q", "-l", "critical", "-t", fixture("indicators/hashes.jsonl"), "-o", "c"}, dir.path);
  // Critical has its own wording, without "minimal", so this line cannot be built from the text
  // for the other levels.
  EXPECT_NE(run.out.find("\nScanning for process hashes with an alert level of critical\n\n"), std::string::npos);
  EXPECT_TRUE(maskElapsed(run.out).ends_with(hashesTail("c", {"4 Bytes", "0 Bytes", "4 Bytes", "0 Bytes"}, {1, 0, 1, 0})))
      << run.out;

  run = runBrenok({"list-hashes", "-q", "-l=informational", "-t", fixture("indicators/hashes.jsonl"), "-o", "i"},
                  dir.path);
  // Six distinct MD5 values give 2 + 3 + 4 × 4 = 21 bytes, while the count of 7 includes one
  // repeat. SHA1 and SHA256 stay as they were at the default level.
  EXPECT_TRUE(maskElapsed(run.out).ends_with(hashesTail("i", {"21 Bytes", "4 Bytes", "12 Bytes", "8 Bytes"}, {7, 2, 3, 2})))
      << run.out;
  EXPECT_EQ(listLines(dir.file("i-MD5-hashes.txt")), (std::vector<std::string>{"", "A", "M1", "M3", "M4", "M5"}));
  EXPECT_EQ(listLines(dir.file("i-ImportHashes.txt")), (std::vector<std::string>{"I1", "I3"}));
}

TEST(ListHashes, InvalidLevelAfterTheFileChecks) {
  TempDir dir;
  writeFile(dir.file("t.jsonl"), record(R"("Sysmon")", "1", R"({"Hashes":"MD5=A"})", "high"));
  // A level has to match one of the full lower-case names: a capital letter, a short form and an
  // empty text are all refused.
  for (const char* level : {"Medium", "med", ""}) {
    const RunResult run = runBrenok({"list-hashes", "-q", "-l", level, "-t", "t.jsonl", "-o", "c"}, dir.path);
    EXPECT_EQ(run.out,
              "You must specify a minimum level of critical, high, medium, low or informational. (default: high)\n\n");
    EXPECT_EQ(run.code, 1);
  }
  EXPECT_FALSE(pathExists(dir.file("c-MD5-hashes.txt")));
  // Both the level and the timeline are wrong here, and the message is about the file, so the
  // level is checked second.
  const RunResult run = runBrenok({"list-hashes", "-q", "-l", "med", "-t", "missing.jsonl", "-o", "c"}, dir.path);
  EXPECT_EQ(run.out, "The file 'missing.jsonl' does not exist. Please specify a valid file path.\n");
  EXPECT_EQ(run.code, 1);
}

TEST(ListHashes, NoQualifyingRecordWritesFourEmptyFiles) {
  TempDir dir;
  writeFile(dir.file("case-1-SHA1-hashes.txt"), "old\r\n");
  // Each record fails a different condition: the first is a process creation below the default
  // level, the second has a high enough level but is not a Sysmon 1 event. Neither hash may be
  // counted.
  writeFile(dir.file("t.jsonl"), record(R"("Sysmon")", "1", R"({"Hashes":"MD5=A"})", "low") +
                                     record(R"("Sec")", "4688", R"({"Hashes":"MD5=B"})", "crit"));
  const RunResult run = runBrenok({"list-hashes", "-q", "-t", "t.jsonl", "-o", "case-1"}, dir.path);
  EXPECT_EQ(maskElapsed(run.out),
            hashesHead + lineCount(3) + "Scanning for process hashes with a minimal alert level of high\n\n" +
                hashesTail("case-1", {"0 Bytes", "0 Bytes", "0 Bytes", "0 Bytes"}, {0, 0, 0, 0}));
  // All four files are written even when empty, and the SHA1 file loses the old line put there
  // above.
  for (const char* suffix : {"-MD5-hashes.txt", "-SHA1-hashes.txt", "-SHA256-hashes.txt", "-ImportHashes.txt"}) {
    EXPECT_EQ(readFile(dir.file(std::string("case-1") + suffix)), "") << suffix;
  }
}

TEST(ListHashes, TheFourFilesReplaceTheirOlderOnesTogether) {
  // The limit lets the MD5 and SHA1 lists (9 and 4 bytes) through but not the SHA256 list (12):
  // every list must be complete before the first takes its place, so the four older ones stay.
  TempDir dir;
  const char* suffixes[] = {"-MD5-hashes.txt", "-SHA1-hashes.txt", "-SHA256-hashes.txt", "-ImportHashes.txt"};
  for (const char* suffix : suffixes) writeFile(dir.file(std::string("c") + suffix), std::string("old") + suffix);
  const RunResult run = runBrenokUnder({"prlimit", "--fsize=10"},
                                       {"list-hashes", "-q", "-t", fixture("indicators/hashes.jsonl"), "-o", "c"},
                                       dir.path);
  expectUnhandled(run, "cannot write: c-SHA256-hashes.txt [IOError]");
  for (const char* suffix : suffixes) {
    EXPECT_EQ(readFile(dir.file(std::string("c") + suffix)), std::string("old") + suffix);
  }
  EXPECT_EQ(directoryEntries(dir.path).size(), 4u);
}

TEST(ListHashes, Failures) {
  struct Case {
    std::string timeline, report;
  };
  const Case cases[] = {
      {record(R"("Sysmon")", "1", R"({"Hashes":"MD5=A"})", "high") + R"({"Channel":"Sysmon","EventID":1})" + "\n",
       "key not found: Level [KeyError]"},
      // A process creation whose Details is not an object cannot carry Hashes.
      {record(R"("Sysmon")", "1", R"("MD5=A")", "high"), "not an object: Hashes [JsonKindError]"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir.file("t.jsonl"), c.timeline);
    const RunResult run = runBrenok({"list-hashes", "-q", "-t", "t.jsonl", "-o", "c"}, dir.path);
    expectUnhandled(run, c.report);
    // The first record of each timeline asks for a hash to be read, yet no file appears, because
    // writing starts only after the whole timeline went through.
    EXPECT_FALSE(pathExists(dir.file("c-MD5-hashes.txt")));
  }
  TempDir dir;
  writeFile(dir.file("t.jsonl"), record(R"("Sysmon")", "1", R"({"Hashes":"MD5=A"})", "high"));
  const RunResult run = runBrenok({"list-hashes", "-q", "-t", "t.jsonl", "-o", "nodir/c"}, dir.path);
  // The MD5 file is the first of the four to be opened, so its name is the one in the error. The
  // argument of -o is a prefix, to which the suffix is added directly.
  expectUnhandled(run, "cannot open: nodir/c-MD5-hashes.txt [IOError]");
}

}  // namespace
