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
#include "holds.h"

namespace {

std::string unhandled(const std::string& message, const std::string& kind) {
  return "Error: unhandled exception: " + message + " [" + kind + "]\n";
}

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
  // console's first write, once its file is in place, and it names no descriptor.
  TempDir reference;
  ASSERT_EQ(runBrenok(listDomains(reference.file("domains.txt"))).code, 0);
  struct Closed {
    std::string output;
    std::string err;
  };
  const Closed closed[] = {{"domains.txt", ""}, {"/dev/stdout", unhandled("cannot open: /dev/stdout", "IOError")}};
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

TEST(Descriptors, OnlyADescriptorGivenAtStartIsWrittenThrough) {
  // Descriptor 3 is closed when the run starts, so the CSV's temporary takes that number: a JSON
  // output that names it is refused before anything is written, and the older CSV stays.
  for (const std::string json : {"/dev/fd/3", "/proc/self/fd/3", "to-fd-3"}) {
    SCOPED_TRACE(json);
    TempDir dir;
    writeFile(dir.file("empty.txt"), "");
    writeFile(dir.file("r.csv"), "older\r\n");
    std::filesystem::create_symlink("/dev/fd/3", dir.file("to-fd-3"));
    const RunResult run =
        runBrenokUnder({"sh", "-c", "exec \"$@\" 3>&-", "sh"}, emptyLookup("r.csv", json), dir.path);
    EXPECT_EQ(run.err, unhandled("cannot open: " + json, "IOError"));
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(readFile(dir.file("r.csv")), "older\r\n");
    EXPECT_EQ(directoryEntries(dir.path), (std::vector<std::string>{"empty.txt", "r.csv", "to-fd-3"}));
  }
  // Given at start, it is written through.
  TempDir dir;
  writeFile(dir.file("empty.txt"), "");
  writeFile(dir.file("given.json"), "earlier\n");
  const RunResult run =
      runBrenokUnder({"sh", "-c", "exec \"$@\" 3>> given.json", "sh"}, emptyLookup("r.csv", "/dev/fd/3"), dir.path);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(readFile(dir.file("given.json")), "earlier\n[]");
}

TEST(Descriptors, ADescriptorOfAnotherProcessIsRefused) {
  // This test's process holds a log open for appending, and a file that has been deleted since.
  // An output that names either through /proc, or through a link to that, is refused before
  // anything is written: the log keeps its bytes and its inode, and no file is made.
  TempDir dir;
  const std::string log = writeFile(dir.file("log.txt"), "earlier line\n");
  const int logged = open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  const int held = open(writeFile(dir.file("held.txt"), "held\n").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(logged, 0);
  ASSERT_GE(held, 0);
  ASSERT_EQ(unlink(dir.file("held.txt").c_str()), 0);
  const std::string process = "/proc/" + std::to_string(getpid());
  const std::string logFd = process + "/fd/" + std::to_string(logged);
  std::filesystem::create_symlink(logFd, dir.file("to-log"));
  struct stat before {};
  ASSERT_EQ(stat(log.c_str(), &before), 0);
  const std::string threadLogFd = process + "/task/" + std::to_string(getpid()) + "/fd/" + std::to_string(logged);
  for (const std::string& output : {logFd, threadLogFd, dir.file("to-log"), process + "/fd/" + std::to_string(held)}) {
    SCOPED_TRACE(output);
    const RunResult run = runBrenok(listDomains(output), dir.path);
    EXPECT_EQ(run.err, unhandled("cannot open: " + output, "IOError"));
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(readFile(log), "earlier line\n");
    struct stat after {};
    ASSERT_EQ(stat(log.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(directoryEntries(dir.path), (std::vector<std::string>{"log.txt", "to-log"}));
  }
  close(logged);
  close(held);
}

TEST(Descriptors, AStandardOutputThatFailsIsReported) {
  // A full disk, at the console's last write or at a write in the middle of the run (the blocks of
  // many processes), or the file-size limit, is reported; a reader that is gone is not. The run
  // ends with exit code 1 either way.
  const std::string processes = readFile(fixture("process/processes.jsonl"));
  std::string many;
  for (int i = 0; i < 100; ++i) many += processes;
  struct Case {
    const char* name;
    std::string timeline;
    std::vector<std::string> wrapper;
    void (*inChild)();
    std::string err;
  };
  const std::string report = unhandled("cannot write: standard output", "IOError");
  const Case cases[] = {
      {"full disk", processes, {}, [] { dup2(open("/dev/full", O_WRONLY), 1); }, report},
      {"full disk mid-run", many, {}, [] { dup2(open("/dev/full", O_WRONLY), 1); }, report},
      {"file-size limit", many, {"prlimit", "--fsize=4096"}, nullptr, report},
      {"reader gone", many, {}, [] {
         int ends[2];
         if (pipe(ends) == 0) {
           close(ends[0]);
           dup2(ends[1], 1);
         }
       }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir.file("t.jsonl"), c.timeline);
    const pid_t pid = startBrenok(c.wrapper, {"timeline-suspicious-processes", "-t", "t.jsonl"}, dir, c.inChild);
    EXPECT_EQ(waitForExit(pid), 1);
    EXPECT_EQ(readFile(dir.file("stderr")), c.err);
  }
  // The console's lines go out before the list goes through descriptor 3: their failure is the
  // one reported.
  TempDir dir;
  const RunResult run = runBrenokUnder({"sh", "-c", "exec \"$@\" 3> out.txt > /dev/full", "sh"},
                                       listDomains("/dev/fd/3"), dir.path);
  EXPECT_EQ(run.err, report);
  EXPECT_EQ(run.code, 1);
}

}  // namespace
