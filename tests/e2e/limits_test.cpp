// Memory and threads that cannot be had end the run with a report that says so and exit code 1:
// never a valid record passed over or called not JSON, never a crash.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "general/address_sanitizer.h"
#include "harness.h"

namespace {

// A wrapper under which the parser cannot get the blocks that a 50 MiB record needs (its tape
// alone takes eight bytes per byte of the record) while the reader still holds the record.
// AddressSanitizer reserves its shadow memory beyond any address-space limit, so its allocator is
// told to refuse large blocks instead; elsewhere the address space is limited, on one CPU, so that
// no worker thread takes its share of it.
std::vector<std::string> allocationLimit() {
  if (addressSanitizerBuild) {
    const char* options = std::getenv("ASAN_OPTIONS");
    return {"env", std::string("ASAN_OPTIONS=") + (options != nullptr ? std::string(options) + ":" : "") +
                       "allocator_may_return_null=1:max_allocation_size_mb=150"};
  }
  return {"taskset", "-c", "0", "prlimit", "--as=" + std::to_string(400000ll << 10)};
}

// Standard error without the warnings that AddressSanitizer's allocator prints for each block it
// refuses.
std::string withoutAllocatorWarnings(const std::string& err) {
  std::string kept;
  for (const std::string& line : splitLines(err)) {
    if (line.find("WARNING: AddressSanitizer failed to allocate") == std::string::npos) kept += line + "\n";
  }
  return kept;
}

std::string record(const std::string& computer, const std::string& tag, const std::string& pad) {
  return R"({"Timestamp":"2024-01-01 00:00:00.000 +00:00","RuleTitle":"Proc Exec","Level":"low","Computer":")" +
         computer + R"(","Channel":"Sysmon","EventID":1,"MitreTags":[")" + tag +
         R"("],"Details":{"Cmdline":"x","Pad":")" + pad + "\"}}\n";
}

// A parser that cannot get its memory ends every command with the out-of-memory report, whichever
// reading meets the record first: the JSONL check of the first line, or the reading pass on the
// main thread or on the workers. The commands that pass over lines that are not JSON pass over none.
TEST(Limits, AParserThatCannotGetItsMemoryEndsTheRun) {
  TempDir dir;
  writeFile(dir.file("mitre-attack.json"), readFile(fixture("attack/mitre-attack.json")));
  const std::string small = record("PC1", "T1059.001", "x");
  const std::string big = record("BIG", "T1003", std::string(50 << 20, 'A'));
  writeFile(dir.file("middle.jsonl"), small + big + small);
  writeFile(dir.file("first.jsonl"), big + small);
  struct Case {
    std::string timeline;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"middle.jsonl", {"ttp-summary", "-o", "out.csv"}},
      {"middle.jsonl", {"ttp-visualize", "-o", "out.json"}},
      {"middle.jsonl", {"timeline-logon", "-o", "out.csv"}},
      {"first.jsonl", {"ttp-summary", "-o", "out.csv"}},
      {"first.jsonl", {"list-domains", "-o", "out.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " on " + c.timeline);
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, {"-q", "-t", c.timeline});
    std::remove(dir.file(c.args.back()).c_str());
    const RunResult r = runBrenokUnder(allocationLimit(), args, dir.path);
    EXPECT_EQ(withoutAllocatorWarnings(r.err), "Error: unhandled exception: out of memory [OutOfMemoryError]\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(pathExists(dir.file(c.args.back())));
  }
}

// Under an address-space limit just above what the program needs to load, every allocation of the
// run fails: it ends with the out-of-memory report, which needs no memory, never with a crash and
// never before main can report it, even where the C++ runtime could not get its emergency space for
// exceptions (a library that cannot start may have said so before). Below such a limit the loader
// refuses to start it; above, the run has what it needs; a run that fails leaves the older file as
// it was.
TEST(Limits, AnAddressSpaceJustAboveTheLoadEndsTheRunWithTheReport) {
  if (addressSanitizerBuild) {
    GTEST_SKIP() << "AddressSanitizer reserves its shadow memory beyond any address-space limit: the allocation "
                    "failure sweeps make every allocation fail from each point on instead";
  }
  TempDir dir;
  const std::string timeline = std::string(BRENOK_SOURCE_DIR) + "/samples/timeline.jsonl";
  const std::vector<std::string> args = {"list-domains", "-q", "-t", timeline, "-o", dir.file("domains.txt")};
  const RunResult reference = runBrenok(args);
  ASSERT_EQ(reference.code, 0);
  const std::string written = readFile(dir.file("domains.txt"));
  int reports = 0;
  const std::string report = "Error: unhandled exception: out of memory [OutOfMemoryError]\n";
  for (long long kib = 16 << 10; kib <= 64 << 10; kib += 64) {
    SCOPED_TRACE(std::to_string(kib) + " KiB");
    const RunResult r = runBrenokUnder({"prlimit", "--as=" + std::to_string(kib << 10)}, args);
    // The loader's refusal ("error while loading shared libraries", "cannot allocate TLS data
    // structures for initial thread"): brenok itself never ends with 127.
    if (r.code == 127) continue;
    if (r.code == 1 && r.err.ends_with(report)) {
      EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("SIG"), std::string::npos) << r.err;
      ++reports;
    } else {
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(maskElapsed(r.out), maskElapsed(reference.out));
    }
    EXPECT_EQ(readFile(dir.file("domains.txt")), written);
  }
  EXPECT_GT(reports, 0) << "no limit let the program load and then refused its memory";
}

size_t processorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<size_t>(CPU_COUNT(&set)) : 1;
}

// A thread that the user's limit on tasks refuses ends the run with the report: a thread of the
// worker pool, whose first thread still starts (unless other tasks of that user run meanwhile) and
// is joined, and the scripts' writer, the first thread of its run.
TEST(Limits, AThreadThatCannotStartEndsTheRunWithItsReport) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run brenok as another user: root's threads are not limited";
  if (processorCount() < 2) GTEST_SKIP() << "one processor: the reading pass starts no thread";
  TempDir dir;
  ASSERT_EQ(chmod(dir.path.c_str(), 0777), 0);  // the runs are nobody's
  const std::string line = R"({"Computer":"PC1","Channel":"Sec","EventID":4624,"Details":{"TgtHost":"a.example"}})";
  std::string large;
  while (large.size() <= (9u << 19)) large += line + "\n";  // more than the pass reads on one thread
  writeFile(dir.file("large.jsonl"), large);
  writeFile(dir.file("script.jsonl"),
            R"({"Timestamp":"T1","RuleTitle":"R","Level":"high","Computer":"WS01","Channel":"PwSh","EventID":4104,)"
            R"("Details":{"ScriptBlock":"x"},"ExtraFieldInfo":{"MessageNumber":1,"MessageTotal":1,"Path":"p",)"
            R"("ScriptBlockId":"a"}})"
            "\n");
  struct Case {
    std::string threads;  // the user's tasks in all, this run's own one among them
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"2", {"list-domains", "-q", "-t", "large.jsonl", "-o", "domains.txt"}},
      {"2", {"ttp-visualize", "-q", "-t", "large.jsonl", "-o", "layer.json"}},
      {"1", {"extract-scriptblocks", "-q", "-t", "script.jsonl", "-o", "scripts"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    // Without the leak check, whose tracer thread the limit would refuse too.
    const RunResult r = runBrenokUnprivilegedUnder(
        {"env", "ASAN_OPTIONS=detect_leaks=0", "prlimit", "--nproc=" + c.threads}, c.args, dir.path);
    EXPECT_EQ(r.err,
              "Error: unhandled exception: cannot start a thread: Resource temporarily unavailable [OutOfMemoryError]\n");
    EXPECT_EQ(r.code, 1);
  }
}

}  // namespace
