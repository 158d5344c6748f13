// The descriptors a run is given: standard descriptors closed at start, outputs that name a
// descriptor (only those the run was given are written through), and a standard output that
// fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// list-domains writes 39 bytes from this timeline.
std::vector<std::string> listDomains(const std::string& out) {
  return {"list-domains", "-q", "-t", fixture("indicators/domains.jsonl"), "-o", out};
}

// A look-up of an empty list, which sends no request but opens both of its outputs.
std::vector<std::string> emptyLookup(const std::string& csv, const std::string& json) {
  return {"vt-domain-lookup", "-q", "-a", "K", "-d", "empty.txt", "-o", csv, "-j", json};
}

TEST(Descriptors, AStandardDescriptorClosedAtStartTakesNoFileOfTheRun) {
  // The look-up has opened its CSV, an older file with a second name that is written over in place
  // once complete, and waits at its JSON output, a FIFO, when Ctrl-C comes. Neither the console's
  // lines nor the report may land in the CSV, whichever standard descriptor was closed.
  struct Case {
    const char* name;
    void (*inChild)();
    std::string err;
    std::string outStart;
  };
  const Case cases[] = {
      {"standard output", [] { close(1); }, "SIGINT: Interrupted by Ctrl-C.\n", ""},
      {"standard error", [] { close(2); }, "", "Started the VirusTotal Domain Lookup command\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir.file("empty.txt"), "");
    writeFile(dir.file("r.csv"), "older\r\n");
    std::filesystem::create_hard_link(dir.file("r.csv"), dir.file("second-name.csv"));
    ASSERT_EQ(mkfifo(dir.file("j.json").c_str(), 0600), 0);
    const pid_t pid = startBrenok({}, emptyLookup("r.csv", "j.json"), dir, c.inChild);
    const bool waiting = waitsAtAFifo(pid);
    kill(pid, SIGINT);
    EXPECT_EQ(waitForExit(pid), 1);
    ASSERT_TRUE(waiting) << "brenok never reached the FIFO";
    EXPECT_EQ(readFile(dir.file("r.csv")), "older\r\n");
    EXPECT_EQ(readFile(dir.file("stderr")), c.err);
    EXPECT_TRUE(readFile(dir.file("stdout")).starts_with(c.outStart));
    EXPECT_EQ(directoryEntries(dir.path),
              (std::vector<std::string>{"empty.txt", "j.json", "r.csv", "second-name.csv", "stderr", "stdout"}));
  }
  // A standard output closed at start stays closed: the run ends quietly with exit code 1 at the
  // console's first write, once its file is in place.
  TempDir reference;
  ASSERT_EQ(runBrenok(listDomains(reference.file("domains.txt"))).code, 0);
  struct Closed {
    std::string output;
    std::string err;
  };
  const Closed closed[] = {{"domains.txt", ""}};
  for (const Closed& c : closed) {
    SCOPED_TRACE(c.output);
    TempDir dir;
    const pid_t pid = startBrenok({}, listDomains(c.output), dir, [] { close(1); });
    EXPECT_EQ(waitForExit(pid), 1);
    EXPECT_EQ(readFile(dir.file("stderr")), c.err);
    if (c.err.empty()) {
      EXPECT_EQ(readFile(dir.file("domains.txt")), readFile(reference.file("domains.txt")));
    }
  }
}

}  // namespace
