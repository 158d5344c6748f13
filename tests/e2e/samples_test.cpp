// The sample timeline that the README points at: every command finds something in it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

std::string sample() { return std::string(BRENOK_SOURCE_DIR) + "/samples/timeline.jsonl"; }

TEST(SampleTimeline, EveryCommandRunsAndFindsSomething) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string found;  // a line the command prints when it found something
  } cases[] = {
      {{"timeline-logon", "-o", dir.file("logons.csv")}, "EID 4624 (Successful Logon): 4\n"},
      {{"stack-logons"}, "Unique logons: 2\n"},
      {{"timeline-suspicious-processes"}, "Suspicious processes in Sysmon 1 process creation events: 3\n"},
      {{"sysmon-process-tree", "-p", "7C3D9A10-5B2E-4F61-8D47-2A9E6B1C0F03"}, "C:\\Windows\\System32\\whoami.exe"},
      {{"list-domains", "-o", dir.file("domains.txt")}, "Domains: 2\n"},
      {{"list-hashes", "-o", dir.file("case")}, "SHA256: 3\n"},
      {{"list-ip-addresses", "-o", dir.file("ips.txt")}, "IP Addresss: 2\n"},
      {{"extract-scriptblocks", "-o", dir.file("scripts")}, "│ 3/3     │"},
      {{"timeline-partition-diagnostic"}, "│ n/a  │"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    // The shared options go on the end, so args[0] stays the command name and a case lists no more
    // than what is special to it.
    c.args.insert(c.args.end(), {"-q", "-t", sample()});
    RunResult r = runBrenok(c.args);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    // A search within the whole output, so a case names one telling line or table cell and stays
    // valid when the text around it changes.
    EXPECT_NE(r.out.find(c.found), std::string::npos) << r.out;
  }
  // Read after the loop because the timeline-logon case writes this file. The header line is
  // counted like the rows, so it too must have 24 fields.
  EXPECT_THAT(csvFieldCounts(dir.file("logons.csv")), testing::Each(24u));
}

}  // namespace
