// Output files as the commands write them: an output never overwrites the command's input, an
// older file is replaced only by a complete one, and a run that fails or is interrupted leaves it
// as it was, with no temporary behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "holds.h"

namespace {

// list-domains writes 39 bytes from this timeline.
std::vector<std::string> listDomains(const std::string& out) {
  // The expected sizes in these tests rest on this fixture, so changing indicators/domains.jsonl
  // changes the 39 bytes they look for.
  return {"list-domains", "-q", "-t", fixture("indicators/domains.jsonl"), "-o", out};
}

// A timeline of `count` DNS queries for as many domains, one line each in list-domains' file.
std::string domainTimeline(int count) {
  std::string timeline;
  for (int i = 0; i < count; ++i) {
    timeline += R"({"Timestamp":"T","RuleTitle":"DNS","Level":"info","Computer":"WS01","Channel":"Sysmon","EventID":22,)"
                R"("Details":{"Query":"host)" + std::to_string(i) + R"(.example","Result":"-","Proc":"p","PID":1}})" "\n";
  }
  return timeline;
}

// A timeline of `count` process creations, each with hashes of every kind of its own.
std::string hashTimeline(int count) {
  std::string timeline;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    timeline += R"({"Timestamp":"T","RuleTitle":"P","Level":"high","Computer":"WS01","Channel":"Sysmon","EventID":1,)"
                R"("Details":{"Hashes":"SHA1=)" + std::string(32, 'a') + n + ",MD5=" + std::string(24, 'b') + n +
                ",SHA256=" + std::string(56, 'c') + n + ",IMPHASH=" + std::string(24, 'd') + n + "\"}}\n";
  }
  return timeline;
}

// A timeline of script blocks, one part each, in this order: `texts[i]` with the id i, logged by
// WS01 at "T1" (so written to "WS01-T1-<i>.txt").
std::string scriptTimeline(const std::vector<std::string>& texts) {
  std::string timeline;
  for (size_t i = 0; i < texts.size(); ++i) {
    timeline += R"({"Timestamp":"T1","RuleTitle":"R","Level":"high","Computer":"WS01","Channel":"PwSh","EventID":4104,)"
                R"("Details":{"ScriptBlock":")" + texts[i] +
                R"("},"ExtraFieldInfo":{"MessageNumber":1,"MessageTotal":1,"Path":"p","ScriptBlockId":")" +
                std::to_string(i) + "\"}}\n";
  }
  return timeline;
}

// Starts brenok with `args` in `dir`, as startBrenok does, waits until `held` says that the run
// is held, then renames the directory "out" there to "moved" and puts a link to "elsewhere" at its
// path. Returns the process, or 0 (the run ended) when it is never held.
pid_t startThenMoveItsDirectory(const std::vector<std::string>& args, const TempDir& dir, bool (*held)(pid_t)) {
  const pid_t pid = startBrenok({}, args, dir);
  if (!held(pid)) {
    kill(pid, SIGKILL);
    waitForExit(pid);
    return 0;
  }
  std::filesystem::rename(dir.file("out"), dir.file("moved"));
  std::filesystem::create_directory_symlink("elsewhere", dir.file("out"));
  return pid;
}

// The process that `parent` started (the program that strace runs), or 0.
pid_t childOf(pid_t parent) {
  const std::string children = "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
  std::ifstream in(children);
  pid_t child = 0;
  in >> child;
  return child;
}

// The reason why strace cannot trace brenok here, or empty.
const std::string& straceProblem() {
  static const std::string problem = [] {
    const RunResult r = runBrenokUnder({"strace", "-f", "-qq", "-o", "/dev/null"}, {"--version"});
    return r.code != 127 && !r.err.starts_with("strace") ? std::string() : "strace cannot trace here: " + r.err;
  }();
  return problem;
}

// The reason why the tests cannot mount a file system of their own here, or empty.
const std::string& mountNamespaceProblem() {
  static const std::string problem = [] {
    const RunResult r = runBrenokUnder({"unshare", "-m"}, {"--version"});
    return r.code == 0 ? std::string() : "mount namespaces are not permitted here (unshare -m: " + r.err + ")";
  }();
  return problem;
}

// The limit of 20 bytes lies below the 39 bytes to be written, so the output cannot be completed.
// Going past such a limit also raises SIGXFSZ, whose default action ends the process. The expected
// message and exit code 1 therefore also require that brenok survives the signal and reports the
// failed write itself.
TEST(OutputFiles, AFileSizeLimitIsAWriteErrorThatKeepsTheOlderFile) {
  TempDir dir;
  const std::string out = writeFile(dir.file("domains.txt"), "older list\r\n");
  const RunResult run = runBrenokUnder({"prlimit", "--fsize=20"}, listDomains(out));
  EXPECT_EQ(run.err, "Error: unhandled exception: cannot write: " + out + " [IOError]\n");
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out.find("Saved file"), std::string::npos);
  EXPECT_EQ(readFile(out), "older list\r\n");
  // The whole listing is compared, so a temporary left under any name fails the test.
  EXPECT_EQ(directoryEntries(dir.path), std::vector<std::string>{"domains.txt"});
}

TEST(OutputFiles, ASignalJustBeforeTheFileIsInPlaceKeepsTheOlderFile) {
  // strace delivers the signal where the complete file would be renamed over the older one. Ctrl-C
  // is reported; a kill or a closed terminal ends the process by its signal, as without a handler.
  struct Case {
    std::string signal;
    std::string err;
    int code;
  };
  for (const Case& c : {Case{"SIGINT", "SIGINT: Interrupted by Ctrl-C.\n", 1}, Case{"SIGTERM", "", 128 + SIGTERM},
                        Case{"SIGHUP", "", 128 + SIGHUP}}) {
    SCOPED_TRACE(c.signal);
    TempDir dir;
    const std::string out = writeFile(dir.file("domains.txt"), "older list\r\n");
    const RunResult run = runBrenokUnder({"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=rename,renameat,renameat2",
                                          "-e", "inject=rename,renameat,renameat2:error=EINTR:signal=" + c.signal},
                                         listDomains(out));
    if (run.code == 127 || run.err.starts_with("strace")) GTEST_SKIP() << "strace cannot trace here: " << run.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(readFile(out), "older list\r\n");
    EXPECT_EQ(directoryEntries(dir.path), std::vector<std::string>{"domains.txt"});
  }
}

TEST(OutputFiles, CtrlCStopsTheFilesBeingStartedOnOtherThreads) {
  // extract-scriptblocks writes its scripts on a thread of its own, which here waits to open the
  // first script, an older one with a second name, to be written over: the test holds a lease on
  // it. Meanwhile the scripts after it queue up. Standard error is a full pipe, so the Ctrl-C
  // handler, once it has removed the temporaries, waits on its report; the lease is let go then.
  // No file may be started after that, since its temporary would be left behind when the run
  // ends.
  TempDir dir;
  std::string timeline;
  for (int i = 0; i < 2000; ++i) {
    timeline += R"({"Timestamp":"T1","RuleTitle":"R","Level":"high","Computer":"WS01","Channel":"PwSh","EventID":4104,)"
                R"("Details":{"ScriptBlock":"x"},"ExtraFieldInfo":{"MessageNumber":1,"MessageTotal":1,"Path":"p",)"
                R"("ScriptBlockId":")" + std::to_string(i) + "\"}}\n";
  }
  writeFile(dir.file("t.jsonl"), timeline);
  std::filesystem::create_directory(dir.file("out"));
  const std::string first = writeFile(dir.file("out/WS01-T1-0.txt"), "older");
  std::filesystem::create_hard_link(first, dir.file("second-name.txt"));
  FileLease lease(first);
  if (!lease.problem.empty()) GTEST_SKIP() << lease.problem;
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  fcntl(err[1], F_SETFL, O_NONBLOCK);
  const std::string filler(4096, '#');
  size_t filled = 0;
  for (ssize_t n; (n = write(err[1], filler.data(), filler.size())) > 0;) filled += static_cast<size_t>(n);
  fcntl(err[1], F_SETFL, 0);
  const std::string binary = brenokBinary();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path.c_str()) != 0) _exit(126);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(err[1], 2);
    close(err[0]);
    signal(SIGINT, SIG_DFL);
    execl(binary.c_str(), binary.c_str(), "extract-scriptblocks", "-q", "-t", "t.jsonl", "-o", "out", nullptr);
    _exit(127);
  }
  close(err[1]);
  // Wait until a thread of brenok waits for the lease, and a little longer for the queue to fill.
  const bool waiting = waitsForALease(pid);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Sent to the main thread, which takes a Ctrl-C whenever it is not waiting.
  syscall(SYS_tgkill, pid, pid, SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const size_t whenInterrupted = directoryEntries(dir.file("out")).size();
  lease.release();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const size_t later = directoryEntries(dir.file("out")).size();
  const std::string report = readToEnd(err[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(waiting) << "brenok never waited for the lease";
  EXPECT_EQ(report.substr(std::min(filled, report.size())), "SIGINT: Interrupted by Ctrl-C.\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_EQ(whenInterrupted, 1u);
  EXPECT_EQ(later, whenInterrupted);
  for (const std::string& name : directoryEntries(dir.file("out"))) EXPECT_NE(name[0], '.') << name;
  EXPECT_EQ(readFile(first), "older");
}

TEST(OutputFiles, InADirectoryTheUserCannotWriteAnOlderFileIsWrittenOverOnceComplete) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run brenok as another user";
  // The user may write the file but not the directory it stands in, so the temporary is made in
  // the system's temporary directory (TMPDIR, one of ours here). A run that completes writes the
  // file over, keeping its inode; one cut short by the file-size limit leaves it as it was. No
  // temporary is left behind.
  for (const bool completes : {true, false}) {
    SCOPED_TRACE(completes ? "completes" : "file-size limit");
    TempDir dir;
    chmod(dir.path.c_str(), 0755);
    const std::string tmp = dir.file("tmp");
    std::filesystem::create_directory(tmp);
    ASSERT_EQ(chown(tmp.c_str(), 65534, 65534), 0);
    const std::string timeline = writeFile(dir.file("timeline.jsonl"), readFile(fixture("indicators/domains.jsonl")));
    const std::string out = writeFile(dir.file("domains.txt"), "older list\r\n");
    ASSERT_EQ(chown(out.c_str(), 65534, 65534), 0);
    struct stat before {};
    ASSERT_EQ(stat(out.c_str(), &before), 0);
    std::vector<std::string> wrapper = {"env", "TMPDIR=" + tmp};
    if (!completes) wrapper.insert(wrapper.begin(), {"prlimit", "--fsize=20"});
    const RunResult run = runBrenokUnprivilegedUnder(wrapper, {"list-domains", "-q", "-t", timeline, "-o", out});
    EXPECT_EQ(run.err, completes ? "" : "Error: unhandled exception: cannot write: " + out + " [IOError]\n");
    EXPECT_EQ(run.code, completes ? 0 : 1);
    if (completes) {
      EXPECT_NE(run.out.find("Saved file: " + out + " (39 Bytes)"), std::string::npos);
      EXPECT_EQ(std::filesystem::file_size(out), 39u);
    } else {
      EXPECT_EQ(readFile(out), "older list\r\n");
    }
    struct stat after {};
    ASSERT_EQ(stat(out.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(directoryEntries(dir.path), (std::vector<std::string>{"domains.txt", "timeline.jsonl", "tmp"}));
    EXPECT_EQ(directoryEntries(tmp), std::vector<std::string>{});
  }
}

// A timeline of `count` successful logons, each a row of timeline-logon's CSV (about 190 bytes of
// timeline and 95 of CSV each).
std::string logonTimeline(int count) {
  std::string timeline;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    timeline += R"x({"Timestamp":"2022-01-05 08:00:00.000 +00:00","RuleTitle":"Logon (Network)","Channel":"Sec",)x"
                R"("Computer":"WS01","EventID":4624,"Details":{"TgtUser":"user)" + n + R"(","LID":"0x)" + n +
                R"("},"ExtraFieldInfo":{}})" "\n";
  }
  return timeline;
}

TEST(OutputFiles, AnOlderFileBesideWhichNoTemporaryFitsIsWrittenOverOnlyOnceTheNewContentIsComplete) {
  // The older CSV of timeline-logon lies on a small tmpfs, mounted in a mount namespace of the
  // run's own, whose inodes are all taken (and in some cases its blocks too). The temporary is
  // made in the system's temporary directory (TMPDIR, one of ours here, else one on the full
  // tmpfs) and copied over the file once complete, room reserved first. Without room for the copy,
  // or without a temporary anywhere, the run fails and the file keeps every byte under every name;
  // a file still to be made cannot be opened there.
  if (!mountNamespaceProblem().empty()) GTEST_SKIP() << mountNamespaceProblem();
  struct Case {
    std::string name;
    bool older;       // an older out.csv stands there
    bool secondName;  // it has a second name
    bool noBlocks;    // the tmpfs has no free block either
    bool noTmpdir;    // TMPDIR is on the full tmpfs too
    std::string err;
  };
  const std::string cannotWrite = "Error: unhandled exception: cannot write: m/out.csv [IOError]\n";
  const Case cases[] = {
      {"no free inode nor block", true, false, true, false, cannotWrite},
      {"no free inode nor block, a second name", true, true, true, false, cannotWrite},
      {"no free inode", true, false, false, false, ""},
      {"no free inode, a second name", true, true, false, false, ""},
      {"no free inode, nor a temporary directory", true, false, false, true, cannotWrite},
      {"no free inode, a file still to be made", false, false, false, false,
       "Error: unhandled exception: cannot open: m/out.csv [IOError]\n"},
  };
  TempDir reference;
  writeFile(reference.file("small.jsonl"), logonTimeline(5000));
  writeFile(reference.file("large.jsonl"), logonTimeline(26000));
  ASSERT_EQ(runBrenok({"timeline-logon", "-q", "-t", "small.jsonl", "-o", "older.csv"}, reference.path).code, 0);
  ASSERT_EQ(runBrenok({"timeline-logon", "-q", "-t", "large.jsonl", "-o", "newer.csv"}, reference.path).code, 0);
  const std::string older = readFile(reference.file("older.csv"));
  const std::string newer = readFile(reference.file("newer.csv"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::copy_file(reference.file("large.jsonl"), dir.file("large.jsonl"));
    std::filesystem::copy_file(reference.file("older.csv"), dir.file("older.csv"));
    std::filesystem::create_directories(dir.file("m"));
    std::filesystem::create_directories(dir.file("tmp"));
    std::filesystem::create_directories(dir.file("after"));
    std::string script = "set -e; mount -t tmpfs -o size=8m,nr_inodes=16 tmpfs m; ";
    if (c.older) script += "cp older.csv m/out.csv; stat -c %i m/out.csv > inode-before; ";
    if (c.secondName) script += "ln m/out.csv m/second-name.csv; ";
    if (c.noBlocks) script += "dd if=/dev/zero of=m/filler bs=4096 2>/dev/null || true; ";
    script += "i=0; while touch m/f$i 2>/dev/null; do i=$((i+1)); done; ";
    script += std::string("export TMPDIR=\"$PWD/") + (c.noTmpdir ? "m" : "tmp") + "\"; ";
    script += "status=0; \"$@\" || status=$?; ";
    script += "for f in out.csv second-name.csv; do if [ -e m/$f ]; then cp m/$f after/; fi; done; ";
    if (c.older) script += "stat -c %i m/out.csv > inode-after; ";
    script += "ls -A m | grep -v -e '^f[0-9]*$' -e '^filler$' > names || true; exit $status";
    const RunResult run = runBrenokUnder({"unshare", "-m", "sh", "-c", script, "sh"},
                                         {"timeline-logon", "-q", "-t", "large.jsonl", "-o", "m/out.csv"}, dir.path);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.code, c.err.empty() ? 0 : 1);
    EXPECT_EQ(run.out.find("Saved results"), c.err.empty() ? run.out.find("Saved results") : std::string::npos);
    std::vector<std::string> names;
    if (c.older) names.push_back("out.csv");
    if (c.secondName) names.push_back("second-name.csv");
    EXPECT_EQ(directoryEntries(dir.file("after")), names);
    for (const std::string& name : names) {
      const std::string after = readFile(dir.file("after/" + name));
      const std::string& expected = c.err.empty() ? newer : older;
      EXPECT_EQ(after.size(), expected.size()) << name;
      EXPECT_TRUE(after == expected) << name;
    }
    if (c.older) {
      EXPECT_EQ(readFile(dir.file("inode-after")), readFile(dir.file("inode-before")));
    }
    EXPECT_EQ(splitLines(readFile(dir.file("names"))), names);
    EXPECT_EQ(directoryEntries(dir.file("tmp")), std::vector<std::string>{});
  }
}

TEST(OutputFiles, ASignalRemovesATemporaryMadeInTheSystemsTemporaryDirectory) {
  // As above, the older CSV of vt-domain-lookup lies on a tmpfs without a free inode, so its
  // temporary is made in TMPDIR; the run then waits at its JSON file, a FIFO, until a kill ends
  // it. The temporary goes, and the older file stays as it was.
  if (!mountNamespaceProblem().empty()) GTEST_SKIP() << mountNamespaceProblem();
  TempDir dir;
  writeFile(dir.file("empty.txt"), "");
  writeFile(dir.file("older.csv"), "older\r\n");
  std::filesystem::create_directories(dir.file("m"));
  std::filesystem::create_directories(dir.file("tmp"));
  ASSERT_EQ(mkfifo(dir.file("r.json").c_str(), 0600), 0);
  // Started in the background, so that the script copies the file out of the tmpfs once brenok
  // has ended; a background command starts with Ctrl-C ignored, so a kill ends it.
  const std::string script =
      "set -e; mount -t tmpfs -o size=1m,nr_inodes=16 tmpfs m; cp older.csv m/r.csv; "
      "i=0; while touch m/f$i 2>/dev/null; do i=$((i+1)); done; export TMPDIR=\"$PWD/tmp\"; "
      "\"$@\" & echo $! > brenok.pid; status=0; wait $! || status=$?; cp m/r.csv after.csv; exit $status";
  const pid_t pid = startBrenok({"unshare", "-m", "sh", "-c", script, "sh"},
                                {"vt-domain-lookup", "-q", "-a", "K", "-d", "empty.txt", "-o", "m/r.csv", "-j", "r.json"},
                                dir);
  pid_t brenok = 0;
  for (int i = 0; i < 600 && brenok == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (pathExists(dir.file("brenok.pid"))) brenok = std::atoi(readFile(dir.file("brenok.pid")).c_str());
  }
  const bool waiting = brenok != 0 && waitsAtAFifo(brenok);
  const std::vector<std::string> during = directoryEntries(dir.file("tmp"));
  if (brenok != 0) kill(brenok, SIGTERM);
  const int code = waitForExit(pid);
  ASSERT_TRUE(waiting) << "brenok never reached the FIFO: " << readFile(dir.file("stderr"));
  ASSERT_EQ(during.size(), 1u);
  EXPECT_TRUE(during[0].starts_with(".r.csv.")) << during[0];
  EXPECT_EQ(code, 128 + SIGTERM);
  EXPECT_EQ(readFile(dir.file("after.csv")), "older\r\n");
  EXPECT_EQ(directoryEntries(dir.file("tmp")), std::vector<std::string>{});
}

TEST(OutputFiles, AReadOnlyFileIsNotReplaced) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run brenok as another user";
  // The user owns the directory and the file, but the file is read-only.
  TempDir dir;
  ASSERT_EQ(chown(dir.path.c_str(), 65534, 65534), 0);
  const std::string timeline = writeFile(dir.file("timeline.jsonl"), readFile(fixture("indicators/domains.jsonl")));
  const std::string out = writeFile(dir.file("domains.txt"), "older list\r\n");
  ASSERT_EQ(chown(out.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(out.c_str(), 0444), 0);
  const RunResult run = runBrenokUnprivileged({"list-domains", "-q", "-t", timeline, "-o", out});
  EXPECT_EQ(run.err, "Error: unhandled exception: cannot open: " + out + " [IOError]\n");
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out.find("Saved file"), std::string::npos);
  EXPECT_EQ(readFile(out), "older list\r\n");
  EXPECT_EQ(directoryEntries(dir.path), (std::vector<std::string>{"domains.txt", "timeline.jsonl"}));
}

TEST(OutputFiles, ALinkOrASharedFileKeepsItsOlderContentUntilTheNewOneIsComplete) {
  // The output is a symbolic link, or a file with a second name. A run that completes replaces
  // what the link leads to, or writes the file over, and the link stays a link; a run cut short
  // by the file-size limit or by Ctrl-C at its first write leaves the older content byte for byte.
  enum class Ending { Completes, FileSizeLimit, CtrlC };
  TempDir reference;
  ASSERT_EQ(runBrenok(listDomains(reference.file("domains.txt"))).code, 0);
  const std::string fresh = readFile(reference.file("domains.txt"));
  for (const bool symbolic : {true, false}) {
    for (const Ending ending : {Ending::Completes, Ending::FileSizeLimit, Ending::CtrlC}) {
      SCOPED_TRACE(std::string(symbolic ? "symbolic link" : "hard link") + " " + std::to_string(int(ending)));
      TempDir dir;
      const std::string target = writeFile(dir.file("report.txt"), "older list\r\n");
      const std::string out = dir.file("domains.txt");
      if (symbolic) {
        std::filesystem::create_symlink("report.txt", out);
      } else {
        std::filesystem::create_hard_link(target, out);
      }
      std::vector<std::string> wrapper;
      if (ending == Ending::FileSizeLimit) wrapper = {"prlimit", "--fsize=20"};
      if (ending == Ending::CtrlC) {
        wrapper = {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=write", "-e", "inject=write:signal=SIGINT:when=1"};
      }
      const RunResult run = wrapper.empty() ? runBrenok(listDomains(out)) : runBrenokUnder(wrapper, listDomains(out));
      if (ending == Ending::CtrlC && (run.code == 127 || run.err.starts_with("strace"))) {
        GTEST_SKIP() << "strace cannot trace here: " << run.err;
      }
      const std::vector<std::string> errors = {"", "Error: unhandled exception: cannot write: " + out + " [IOError]\n",
                                               "SIGINT: Interrupted by Ctrl-C.\n"};
      EXPECT_EQ(run.err, errors[static_cast<size_t>(ending)]);
      EXPECT_EQ(run.code, ending == Ending::Completes ? 0 : 1);
      const std::string expected = ending == Ending::Completes ? fresh : std::string("older list\r\n");
      EXPECT_EQ(readFile(target), expected);
      EXPECT_EQ(readFile(out), expected);
      EXPECT_EQ(std::filesystem::is_symlink(out), symbolic);
      EXPECT_EQ(directoryEntries(dir.path), (std::vector<std::string>{"domains.txt", "report.txt"}));
    }
  }
}

TEST(OutputFiles, AnOutputThatIsTheInputIsRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  const std::string content = readFile(fixture("indicators/domains.jsonl"));
  const std::string timeline = writeFile(dir.file("timeline.jsonl"), content);
  const std::string hashes = writeFile(dir.file("c-SHA256-hashes.txt"), content);
  const std::string lookup = writeFile(dir.file("mitre-attack.json"), "{}");
  const std::string link = dir.file("link.jsonl");
  std::filesystem::create_symlink(timeline, link);
  const std::string secondName = dir.file("second-name.jsonl");
  // A hard link has no target to resolve, so comparing resolved paths would miss it; the two names
  // share only the file's identity.
  std::filesystem::create_hard_link(timeline, secondName);
  std::filesystem::create_directory(dir.file("sub"));
  // The path resolves only because the directory sub exists.
  const std::string roundabout = dir.file("sub/../timeline.jsonl");
  // The braces make this GUID invalid for sysmon-process-tree, so getting the message about the
  // input file shows that the output is checked before the GUID.
  const std::string guid = "{01234567-89AB-CDEF-0123-456789ABCDEF}";
  struct Case {
    std::vector<std::string> args;
    std::string output;  // as the message names it
    std::string input;
  } cases[] = {
      {{"list-domains", "-t", timeline, "-o", timeline}, timeline, timeline},
      {{"list-ip-addresses", "-t", timeline, "-o", link}, link, timeline},
      {{"list-hashes", "-t", hashes, "-o", dir.file("c")}, hashes, hashes},
      {{"stack-logons", "-t", timeline, "-o", secondName}, secondName, timeline},
      {{"timeline-logon", "-t", timeline, "-o", roundabout}, roundabout, timeline},
      {{"timeline-suspicious-processes", "-t", timeline, "-o", timeline}, timeline, timeline},
      {{"sysmon-process-tree", "-t", timeline, "-p", guid, "-o", "timeline.jsonl"}, "timeline.jsonl", timeline},
      {{"ttp-summary", "-t", timeline, "-o", timeline}, timeline, timeline},
      {{"ttp-summary", "-t", timeline, "-o", "mitre-attack.json"}, "mitre-attack.json", "mitre-attack.json"},
      {{"ttp-visualize", "-t", timeline, "-o", timeline}, timeline, timeline},
  };
  // Each run starts in the temporary directory, which is where the relative names timeline.jsonl
  // and mitre-attack.json are found. For list-hashes, the -o value c is a prefix that leads to
  // c-SHA256-hashes.txt, the name its input was given.
  for (Case& c : cases) {
    c.args.push_back("-q");
    const RunResult run = runBrenok(c.args, dir.path);
    EXPECT_EQ(run.out, "The output file '" + c.output + "' is the input file '" + c.input +
                           "'. Please specify a different output file path.\n")
        << c.args[0];
    EXPECT_EQ(run.err, "") << c.args[0];
    EXPECT_EQ(run.code, 1) << c.args[0];
  }
  for (const std::string& input : {timeline, hashes}) EXPECT_EQ(readFile(input), content);
  EXPECT_EQ(readFile(lookup), "{}");
  // The runs share one directory, so a file created by any of them before its refusal would show
  // up here.
  EXPECT_EQ(directoryEntries(dir.path), (std::vector<std::string>{"c-SHA256-hashes.txt", "link.jsonl", "mitre-attack.json",
                                                         "second-name.jsonl", "sub", "timeline.jsonl"}));
}

TEST(OutputFiles, AFullDiskLeavesAFileWrittenOverInPlaceAsItWas) {
  // The disk, a small tmpfs mounted in a mount namespace of the run's own, has room for the
  // complete temporaries, but not for the copy over the last older file besides. Every file keeps
  // every byte and its size: the one written over in place (with a second name, or of another
  // owner), and the other lists of list-hashes, one of which had room to be written over, or two
  // that are names of one file, whose room was reserved twice.
  if (!mountNamespaceProblem().empty()) GTEST_SKIP() << mountNamespaceProblem();
  struct Case {
    std::string name;
    std::vector<std::string> args;         // writing into "m", the tmpfs
    std::vector<std::string> outputs;      // in "m"
    std::vector<std::string> writtenOver;  // the outputs written over in place; the last finds no room
    bool otherOwner;                       // rather than second names
    bool firstTwoOneFile;                  // the first two written over are names of one file
  };
  const std::vector<std::string> hashLists = {"c-MD5-hashes.txt", "c-SHA1-hashes.txt", "c-SHA256-hashes.txt",
                                              "c-ImportHashes.txt"};
  const std::vector<std::string> domains = {"list-domains", "-q", "-t", "domains.jsonl", "-o", "m/out.txt"};
  const std::vector<std::string> hashes = {"list-hashes", "-q", "-t", "hashes.jsonl", "-o", "m/c"};
  const Case cases[] = {
      {"second name", domains, {"out.txt"}, {"out.txt"}, false, false},
      {"other owner", domains, {"out.txt"}, {"out.txt"}, true, false},
      {"list-hashes", hashes, hashLists, {"c-SHA1-hashes.txt"}, false, false},
      {"list-hashes, two", hashes, hashLists, {"c-MD5-hashes.txt", "c-SHA1-hashes.txt"}, false, false},
      {"list-hashes, two names of one file", hashes, hashLists,
       {"c-MD5-hashes.txt", "c-SHA1-hashes.txt", "c-SHA256-hashes.txt"}, false, true},
  };
  // The disk holds this many pages besides the older files: the new files whole, the room to write
  // over all but the last older file, and half of the last one's. The room reserved in a file
  // twice is the larger of the two.
  const auto pages = [](uintmax_t bytes) { return (bytes + 4095) / 4096; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir.file("domains.jsonl"), domainTimeline(40000));
    writeFile(dir.file("hashes.jsonl"), hashTimeline(8000));
    std::filesystem::create_directories(dir.file("m"));
    ASSERT_EQ(runBrenok(c.args, dir.path).code, 0);
    uintmax_t room = 0;
    for (const std::string& output : c.outputs) room += pages(std::filesystem::file_size(dir.file("m/" + output)));
    uintmax_t reserved = 0;  // in the file of the first two, when they are one
    for (const std::string& output : c.writtenOver) {
      uintmax_t needed = pages(std::filesystem::file_size(dir.file("m/" + output)));
      if (c.firstTwoOneFile && output != c.writtenOver.back() && (output == c.writtenOver[0] || output == c.writtenOver[1])) {
        needed = needed > reserved ? needed - reserved : 0;
        reserved += needed;
      }
      room += output == c.writtenOver.back() ? needed / 2 : needed;
    }
    std::filesystem::create_directories(dir.file("seed"));
    for (const std::string& output : c.outputs) writeFile(dir.file("seed/" + output), "older " + output + "\r\n");
    for (const std::string& output : c.writtenOver) {
      const std::string path = dir.file("seed/" + output);
      if (c.otherOwner) {
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
      } else if (c.firstTwoOneFile && output == c.writtenOver[1]) {
        std::filesystem::remove(path);
        std::filesystem::create_hard_link(dir.file("seed/" + c.writtenOver[0]), path);
      } else {
        std::filesystem::create_hard_link(path, dir.file("seed/second-name-of-" + output));
      }
    }
    room += directoryEntries(dir.file("seed")).size();
    const std::string script =
        "set -e; mount -t tmpfs -o size=\"$1\" tmpfs m; cp -a seed/. m/; shift; status=0; \"$@\" || status=$?; "
        "mkdir after; cp -a m/. after/; exit $status";
    const RunResult run =
        runBrenokUnder({"unshare", "-m", "sh", "-c", script, "sh", std::to_string(room * 4096)}, c.args, dir.path);
    EXPECT_EQ(run.err, "Error: unhandled exception: cannot write: m/" + c.writtenOver.back() + " [IOError]\n");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(directoryEntries(dir.file("after")), directoryEntries(dir.file("seed")));
    for (const std::string& name : directoryEntries(dir.file("seed"))) {
      const std::string after = readFile(dir.file("after/" + name));
      EXPECT_EQ(after.size(), readFile(dir.file("seed/" + name)).size()) << name;
      EXPECT_TRUE(after == readFile(dir.file("seed/" + name))) << name;
    }
  }
}

TEST(OutputFiles, ASignalDuringACopyOverAnOlderScriptWaitsUntilTheScriptIsWhole) {
  // extract-scriptblocks writes its scripts on a thread of its own; this one is written over in
  // place, as it has a second name. strace holds the copy for a second after its first MiB, and
  // the signal comes then, sent to the process, as a kill or Ctrl-C would be. The run ends by it
  // once the copy is complete.
  if (!straceProblem().empty()) GTEST_SKIP() << straceProblem();
  struct Case {
    int signalNumber;
    std::string err;
    int code;
  };
  const std::string older(1200000, 'o');
  const std::string newer(2500000, 'n');
  for (const Case& c : {Case{SIGINT, "SIGINT: Interrupted by Ctrl-C.\n", 1}, Case{SIGTERM, "", 128 + SIGTERM},
                        Case{SIGHUP, "", 128 + SIGHUP}}) {
    SCOPED_TRACE(c.signalNumber);
    TempDir dir;
    writeFile(dir.file("t.jsonl"), scriptTimeline({newer}));
    std::filesystem::create_directory(dir.file("out"));
    const std::string script = writeFile(dir.file("out/WS01-T1-0.txt"), older);
    std::filesystem::create_hard_link(script, dir.file("second-name.txt"));
    const pid_t pid = startBrenok({"strace", "-f", "-qq", "-o", "/dev/null", "-P", std::filesystem::canonical(script),
                                   "-e", "trace=write", "-e", "inject=write:delay_enter=1000000:when=2"},
                                  {"extract-scriptblocks", "-q", "-t", "t.jsonl", "-o", "out"}, dir);
    bool held = false;
    for (int i = 0; i < 600 && !held; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      held = readFile(script).front() == 'n';
    }
    if (held) kill(childOf(pid), c.signalNumber);
    const int code = waitForExit(pid);
    const std::string err = readFile(dir.file("stderr"));
    ASSERT_TRUE(held) << "the copy never began: " << err;
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(code, c.code);
    EXPECT_TRUE(readFile(script) == newer);
    EXPECT_TRUE(readFile(dir.file("second-name.txt")) == newer);
    EXPECT_EQ(directoryEntries(dir.file("out")), std::vector<std::string>{"WS01-T1-0.txt"});
  }
}

TEST(OutputFiles, ASignalWhileListHashesPutsItsFourFilesInPlaceWaitsForAllFour) {
  // strace delivers the signal as the first file is renamed into place, or as the second, which
  // has a second name, is written over in place. The run ends by it with the four files new.
  if (!straceProblem().empty()) GTEST_SKIP() << straceProblem();
  struct Case {
    std::string signal;
    std::string err;
    int code;
    bool secondName;
  };
  TempDir reference;
  writeFile(reference.file("hashes.jsonl"), hashTimeline(3));
  ASSERT_EQ(runBrenok({"list-hashes", "-q", "-t", "hashes.jsonl", "-o", "c"}, reference.path).code, 0);
  const std::vector<std::string> lists = {"c-ImportHashes.txt", "c-MD5-hashes.txt", "c-SHA1-hashes.txt",
                                          "c-SHA256-hashes.txt"};
  const Case cases[] = {
      {"SIGINT", "SIGINT: Interrupted by Ctrl-C.\n", 1, false},
      {"SIGTERM", "", 128 + SIGTERM, false},
      {"SIGHUP", "", 128 + SIGHUP, false},
      {"SIGINT", "SIGINT: Interrupted by Ctrl-C.\n", 1, true},
      {"SIGTERM", "", 128 + SIGTERM, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal + (c.secondName ? " at the copy" : " at the rename"));
    TempDir dir;
    writeFile(dir.file("hashes.jsonl"), hashTimeline(3));
    for (const std::string& list : lists) writeFile(dir.file(list), "older " + list + "\r\n");
    const std::string sha1 = dir.file("c-SHA1-hashes.txt");
    std::vector<std::string> strace = {"strace", "-f", "-qq", "-o", "/dev/null"};
    if (c.secondName) {
      std::filesystem::create_hard_link(sha1, dir.file("second-name.txt"));
      strace.insert(strace.end(), {"-P", std::filesystem::canonical(sha1), "-e", "trace=write", "-e",
                                   "inject=write:signal=" + c.signal + ":when=1"});
    } else {
      strace.insert(strace.end(), {"-e", "trace=rename,renameat,renameat2", "-e",
                                   "inject=rename,renameat,renameat2:signal=" + c.signal + ":when=1"});
    }
    const RunResult run = runBrenokUnder(strace, {"list-hashes", "-q", "-t", "hashes.jsonl", "-o", "c"}, dir.path);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.code, c.code);
    for (const std::string& list : lists) EXPECT_EQ(readFile(dir.file(list)), readFile(reference.file(list))) << list;
    if (c.secondName) {
      EXPECT_EQ(readFile(dir.file("second-name.txt")), readFile(reference.file("c-SHA1-hashes.txt")));
    }
  }
}

TEST(OutputFiles, TwoRunsOverOneFileWrittenOverInPlaceLeaveTheWholeOutputOfOne) {
  // The file has a second name, so two list-domains runs write it over in place. The test holds
  // the file's lock, as a third run copying over it would, while both runs reach it: neither
  // writes a byte of it meanwhile; let go, each writes its whole output in turn, and the file
  // ends as the output of the one that took it last.
  TempDir dir;
  writeFile(dir.file("larger.jsonl"), domainTimeline(40000));
  writeFile(dir.file("smaller.jsonl"), domainTimeline(20000));
  const auto run = [&](const std::string& timeline, const std::string& out) {
    return std::vector<std::string>{"list-domains", "-q", "-t", dir.file(timeline), "-o", out};
  };
  TempDir reference;
  ASSERT_EQ(runBrenok(run("larger.jsonl", reference.file("larger.txt"))).code, 0);
  ASSERT_EQ(runBrenok(run("smaller.jsonl", reference.file("smaller.txt"))).code, 0);
  const std::string larger = readFile(reference.file("larger.txt"));
  const std::string smaller = readFile(reference.file("smaller.txt"));
  const std::string out = writeFile(dir.file("out.txt"), "older list\r\n");
  std::filesystem::create_hard_link(out, dir.file("second-name.txt"));
  FileLock held(out);
  TempDir first, second;  // where each run starts, its console output beside
  const pid_t firstRun = startBrenok({}, run("larger.jsonl", out), first);
  const std::string firstAwaits = fileAwaitedByLock(firstRun);
  const pid_t secondRun = startBrenok({}, run("smaller.jsonl", out), second);
  const std::string secondAwaits = fileAwaitedByLock(secondRun);
  const std::string during = readFile(out);
  held.release();
  EXPECT_EQ(waitForExit(firstRun), 0) << readFile(first.file("stderr"));
  EXPECT_EQ(waitForExit(secondRun), 0) << readFile(second.file("stderr"));
  EXPECT_EQ(firstAwaits, lockedFileName(out));
  EXPECT_EQ(secondAwaits, lockedFileName(out));
  EXPECT_EQ(during, "older list\r\n");
  const std::string after = readFile(out);
  EXPECT_TRUE(after == larger || after == smaller) << after.size() << " bytes";
  EXPECT_TRUE(readFile(dir.file("second-name.txt")) == after);
  EXPECT_EQ(directoryEntries(dir.path),
            (std::vector<std::string>{"larger.jsonl", "out.txt", "second-name.txt", "smaller.jsonl"}));
}

TEST(OutputFiles, TwoRunsOverTheSameFilesWaitForThemInOneOrder) {
  // Two list-hashes runs whose MD5 and SHA1 lists are the same two files crosswise (hard links):
  // each writes both over in place, listing them in its own order. While the test holds both
  // files' locks, the two wait for the same file first, so that neither can hold a file that the
  // other waits for; let go, both complete.
  TempDir dir;
  writeFile(dir.file("hashes.jsonl"), hashTimeline(3));
  TempDir reference;
  ASSERT_EQ(runBrenok({"list-hashes", "-q", "-t", dir.file("hashes.jsonl"), "-o", reference.file("c")}).code, 0);
  const std::string md5 = readFile(reference.file("c-MD5-hashes.txt"));
  const std::string sha1 = readFile(reference.file("c-SHA1-hashes.txt"));
  const std::string one = writeFile(dir.file("a-MD5-hashes.txt"), "older one\r\n");
  const std::string other = writeFile(dir.file("a-SHA1-hashes.txt"), "older other\r\n");
  std::filesystem::create_hard_link(one, dir.file("b-SHA1-hashes.txt"));
  std::filesystem::create_hard_link(other, dir.file("b-MD5-hashes.txt"));
  FileLock heldOne(one);
  FileLock heldOther(other);
  TempDir first, second;
  const pid_t runs[2] = {
      startBrenok({}, {"list-hashes", "-q", "-t", dir.file("hashes.jsonl"), "-o", dir.file("a")}, first),
      startBrenok({}, {"list-hashes", "-q", "-t", dir.file("hashes.jsonl"), "-o", dir.file("b")}, second)};
  const std::string awaited[2] = {fileAwaitedByLock(runs[0]), fileAwaitedByLock(runs[1])};
  heldOne.release();
  heldOther.release();
  EXPECT_EQ(waitForExit(runs[0]), 0) << readFile(first.file("stderr"));
  EXPECT_EQ(waitForExit(runs[1]), 0) << readFile(second.file("stderr"));
  EXPECT_NE(awaited[0], "");
  EXPECT_EQ(awaited[0], awaited[1]);
  for (const std::string& path : {one, other}) {
    const std::string after = readFile(path);
    EXPECT_TRUE(after == md5 || after == sha1) << path << ": " << after;
  }
}

TEST(OutputFiles, ASignalWhileARunWaitsForAnotherRunsCopyEndsItAtOnce) {
  // The file to be written over in place (it has a second name) is locked by the test, as a run
  // copying over it would lock it, for as long as the test likes: Ctrl-C or a kill ends the run
  // waiting for it at once, as usual, the older file as it was and no temporary behind. For
  // extract-scriptblocks the wait is on the thread that writes the scripts.
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string out;  // in the run's directory
    int signalNumber;
    std::string err;
    int code;
  };
  const Case cases[] = {
      {"list-domains, SIGINT", listDomains("out.txt"), "out.txt", SIGINT, "SIGINT: Interrupted by Ctrl-C.\n", 1},
      {"list-domains, SIGTERM", listDomains("out.txt"), "out.txt", SIGTERM, "", 128 + SIGTERM},
      {"extract-scriptblocks, SIGINT", {"extract-scriptblocks", "-q", "-t", "t.jsonl", "-o", "out"},
       "out/WS01-T1-0.txt", SIGINT, "SIGINT: Interrupted by Ctrl-C.\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir.file("t.jsonl"), scriptTimeline({"first", "second"}));
    std::filesystem::create_directory(dir.file("out"));
    const std::string out = writeFile(dir.file(c.out), "older\r\n");
    std::filesystem::create_hard_link(out, dir.file("second-name.txt"));
    FileLock held(out);
    const pid_t pid = startBrenok({}, c.args, dir);
    const std::string awaited = fileAwaitedByLock(pid);
    kill(pid, c.signalNumber);
    const auto signalled = std::chrono::steady_clock::now();
    const int code = waitForExit(pid);
    const auto ended = std::chrono::steady_clock::now();
    held.release();
    EXPECT_EQ(awaited, lockedFileName(out));
    EXPECT_EQ(code, c.code);
    EXPECT_LT(ended - signalled, std::chrono::seconds(5));
    EXPECT_EQ(readFile(dir.file("stderr")), c.err);
    EXPECT_EQ(readFile(out), "older\r\n");
    for (const std::string& in : {dir.path, dir.file("out")}) {
      for (const std::string& name : directoryEntries(in)) EXPECT_NE(name[0], '.') << name;
    }
  }
}

TEST(OutputFiles, AnOutputThatNamesAnOpenDescriptorIsWrittenThroughIt) {
  // The shell appends standard output (or error, or another descriptor) to a log, and -o names
  // that stream: the log keeps its earlier lines and gets the list after them, with the run's own
  // lines where they belong, those printed before the list first. "$$" is the shell's process,
  // which brenok takes over.
  struct Case {
    std::string output;
    std::string redirections;
    bool consoleLogged;  // the console's lines go to the log too
  };
  const Case cases[] = {
      {"/dev/stdout", ">> log.txt", true},
      {"/proc/self/fd/1", ">> log.txt", true},
      {"/dev/fd/1", ">> log.txt", true},
      {"/proc/thread-self/fd/1", ">> log.txt", true},
      {"/proc/$$/fd/1", ">> log.txt", true},
      {"/proc/$$/task/$$/fd/1", ">> log.txt", true},
      {"to-stdout", ">> log.txt", true},
      {"/dev/stderr", "2>> log.txt", false},
      {"/dev/stderr", ">> log.txt 2>&1", true},
      {"/dev/fd/3", ">> log.txt 3>&1", true},
  };
  // The console with the elapsed time and the name of the output masked ("$$" is a number).
  const auto maskOutput = [](std::string text) {
    const size_t name = text.find("Saved file: ");
    if (name != std::string::npos) text.replace(name, text.find(" (", name) - name, "Saved file: OUTPUT");
    return maskElapsed(text);
  };
  TempDir reference;
  const RunResult fresh = runBrenok(listDomains(reference.file("domains.txt")));
  ASSERT_EQ(fresh.code, 0);
  const std::string list = readFile(reference.file("domains.txt"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output + " " + c.redirections);
    TempDir dir;
    std::filesystem::create_symlink("/dev/stdout", dir.file("to-stdout"));
    const std::string log = writeFile(dir.file("log.txt"), "earlier line\n");
    struct stat before {};
    ASSERT_EQ(stat(log.c_str(), &before), 0);
    std::vector<std::string> args = listDomains("");
    args.pop_back();
    args.pop_back();
    const RunResult run =
        runBrenokUnder({"sh", "-c", "exec \"$@\" -o " + c.output + " " + c.redirections, "sh"}, args, dir.path);
    EXPECT_EQ(run.code, 0) << run.err;
    // The console as the reference run printed it; the list goes through the descriptor as the
    // file is closed, before the count is printed.
    const std::string console = maskOutput(fresh.out);
    const std::string logged = maskOutput(readFile(log));
    if (c.consoleLogged) {
      const size_t count = console.find("\nDomains: ");
      ASSERT_NE(count, std::string::npos) << console;
      EXPECT_EQ(logged, "earlier line\n" + console.substr(0, count) + list + console.substr(count));
    } else {
      EXPECT_EQ(logged, "earlier line\n" + list);
      EXPECT_EQ(maskOutput(run.out), console);
    }
    struct stat after {};
    ASSERT_EQ(stat(log.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(directoryEntries(dir.path), (std::vector<std::string>{"log.txt", "to-stdout"}));
  }
}

TEST(OutputFiles, FilesMadeInAnOutputDirectoryStayInItWhenItsPathIsTakenOver) {
  // One of the files that the run writes in its output directory is an older one with a second
  // name (a script written over in place, a split's file written in place), whose open the test
  // holds with a lease; meanwhile the directory is renamed, and a link to another directory takes
  // its path. Every file lands in the directory the run began with, and no temporary is left
  // anywhere.
  struct Case {
    std::vector<std::string> args;
    std::string held;
    std::string content;             // what the run writes into it
    std::vector<std::string> files;  // in the directory, the held one included
  };
  const Case cases[] = {
      {{"extract-scriptblocks", "-q", "-t", "t.jsonl", "-o", "out"},
       "WS01-T1-0.txt",
       "first",
       {"WS01-T1-0.txt", "WS01-T1-1.txt", "WS01-T1-2.txt", "summary.csv"}},
      {{"split-json-timeline", "-q", "-t", "t.jsonl", "-o", "out"},
       "WS02-DornavelResults.jsonl",
       "{\"Timestamp\":\"T1\",\"RuleTitle\":\"R\",\"Level\":\"high\",\"Computer\":\"WS02\",\"EventID\":1}\r\n",
       {"WS01-DornavelResults.jsonl", "WS02-DornavelResults.jsonl"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    TempDir dir;
    std::string timeline = scriptTimeline({"first", "second", "third"});
    timeline += R"({"Timestamp":"T1","RuleTitle":"R","Level":"high","Computer":"WS02","EventID":1})" "\n";
    writeFile(dir.file("t.jsonl"), timeline);
    std::filesystem::create_directories(dir.file("out"));
    std::filesystem::create_directories(dir.file("elsewhere"));
    const std::string held = writeFile(dir.file("out/" + c.held), "older");
    std::filesystem::create_hard_link(held, dir.file("second-name"));
    FileLease lease(held);
    if (!lease.problem.empty()) GTEST_SKIP() << lease.problem;
    const pid_t pid = startThenMoveItsDirectory(c.args, dir, waitsForALease);
    if (pid == 0) FAIL() << "brenok never waited for the lease: " << readFile(dir.file("stderr"));
    lease.release();
    EXPECT_EQ(waitForExit(pid), 0) << readFile(dir.file("stderr"));
    EXPECT_EQ(readFile(dir.file("second-name")), c.content);
    EXPECT_EQ(directoryEntries(dir.file("moved")), c.files);
    EXPECT_EQ(directoryEntries(dir.file("elsewhere")), std::vector<std::string>{});
  }
}

TEST(OutputFiles, AFileNamedWithOStaysInTheDirectoryTheRunBeganWith) {
  // vt-domain-lookup opens its CSV (-o out/r.csv), whose temporary is made then, and waits at its
  // JSON file, a FIFO (-j), until that is read; meanwhile the CSV's directory is renamed, and a
  // link to another directory takes its path. The CSV lands in the directory the run began with,
  // whether it replaces the older file or writes over one with a second name, and no temporary is
  // left anywhere; a run ended by a signal meanwhile leaves the older file and no temporary.
  struct Case {
    std::string name;
    bool secondName;
    int signalNumber;  // 0: the FIFO is read and the run completes
    int code;
  };
  const Case cases[] = {
      {"replaced", false, 0, 0},
      {"written over", true, 0, 0},
      {"replaced, SIGTERM", false, SIGTERM, 128 + SIGTERM},
      {"written over, SIGINT", true, SIGINT, 1},
  };
  const std::vector<std::string> args = {"vt-domain-lookup", "-q", "-a", "K", "-d", "empty.txt", "-o", "out/r.csv",
                                         "-j", "r.json"};
  TempDir reference;
  writeFile(reference.file("empty.txt"), "");
  std::filesystem::create_directory(reference.file("out"));
  ASSERT_EQ(runBrenok(args, reference.path).code, 0);
  const std::string csv = readFile(reference.file("out/r.csv"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir.file("empty.txt"), "");
    std::filesystem::create_directories(dir.file("out"));
    std::filesystem::create_directories(dir.file("elsewhere"));
    writeFile(dir.file("out/r.csv"), "older\r\n");
    if (c.secondName) std::filesystem::create_hard_link(dir.file("out/r.csv"), dir.file("second-name.csv"));
    ASSERT_EQ(mkfifo(dir.file("r.json").c_str(), 0600), 0);
    const pid_t pid = startThenMoveItsDirectory(args, dir, waitsAtAFifo);
    if (pid == 0) FAIL() << "brenok never reached the FIFO: " << readFile(dir.file("stderr"));
    if (c.signalNumber != 0) {
      kill(pid, c.signalNumber);
    } else {
      const int reader = open(dir.file("r.json").c_str(), O_RDONLY);
      EXPECT_EQ(readToEnd(reader), "[]");
      close(reader);
    }
    EXPECT_EQ(waitForExit(pid), c.code) << readFile(dir.file("stderr"));
    const std::string expected = c.signalNumber == 0 ? csv : "older\r\n";
    EXPECT_EQ(readFile(dir.file("moved/r.csv")), expected);
    if (c.secondName) {
      EXPECT_EQ(readFile(dir.file("second-name.csv")), expected);
    }
    EXPECT_EQ(directoryEntries(dir.file("moved")), std::vector<std::string>{"r.csv"});
    EXPECT_EQ(directoryEntries(dir.file("elsewhere")), std::vector<std::string>{});
  }
}

TEST(OutputFiles, AFileOfAGroupTheUserIsNotInKeepsItsOlderContentUntilTheNewOneIsComplete) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run brenok as another user";
  // The user owns the file and its directory, but the file's group (root's) is not one of the
  // user's, so a file the user makes cannot take it. A run that completes writes the file over and
  // the group stays; one cut short by the file-size limit leaves the older content.
  for (const bool completes : {true, false}) {
    SCOPED_TRACE(completes ? "completes" : "file-size limit");
    TempDir dir;
    ASSERT_EQ(chown(dir.path.c_str(), 65534, 65534), 0);
    const std::string timeline = writeFile(dir.file("timeline.jsonl"), readFile(fixture("indicators/domains.jsonl")));
    const std::string out = writeFile(dir.file("domains.txt"), "older list\r\n");
    ASSERT_EQ(chown(out.c_str(), 65534, 0), 0);
    ASSERT_EQ(chmod(out.c_str(), 0664), 0);
    struct stat before {};
    ASSERT_EQ(stat(out.c_str(), &before), 0);
    const std::vector<std::string> args = {"list-domains", "-q", "-t", timeline, "-o", out};
    const RunResult run =
        completes ? runBrenokUnprivileged(args) : runBrenokUnprivilegedUnder({"prlimit", "--fsize=20"}, args);
    EXPECT_EQ(run.err, completes ? "" : "Error: unhandled exception: cannot write: " + out + " [IOError]\n");
    EXPECT_EQ(run.code, completes ? 0 : 1);
    EXPECT_EQ(std::filesystem::file_size(out), completes ? 39u : 12u);
    if (!completes) {
      EXPECT_EQ(readFile(out), "older list\r\n");
    }
    struct stat after {};
    ASSERT_EQ(stat(out.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_gid, 0u);
    EXPECT_EQ(after.st_mode & 0777, 0664u);
    EXPECT_EQ(directoryEntries(dir.path), (std::vector<std::string>{"domains.txt", "timeline.jsonl"}));
  }
}


TEST(OutputFiles, AnOutputDirectoryThatCannotBeMadeIsNamed) {
  // On a read-only mount (a tmpfs of the run's own mount namespace), or in a directory the user
  // cannot write: the run announces the directory, then fails naming it.
  struct Case {
    std::vector<std::string> args;
    std::string announced;
  };
  const Case cases[] = {
      {{"extract-scriptblocks", "-q", "-t", "t.jsonl", "-o", "ro/newdir"},
       "The directory 'ro/newdir' does not exist so will be created.\n"},
      {{"split-json-timeline", "-q", "-t", "t.jsonl", "-o", "ro/newdir"},
       "\nThe directory 'ro/newdir' does not exist so will be created.\n"},
  };
  const std::string err = "Error: unhandled exception: cannot create: ro/newdir [IOError]\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    TempDir dir;
    writeFile(dir.file("t.jsonl"), scriptTimeline({"first"}));
    std::filesystem::create_directory(dir.file("ro"));
    if (mountNamespaceProblem().empty()) {
      SCOPED_TRACE("read-only mount");
      const RunResult run =
          runBrenokUnder({"unshare", "-m", "sh", "-c", "mount -t tmpfs -o ro tmpfs ro && exec \"$@\"", "sh"}, c.args,
                         dir.path);
      EXPECT_EQ(run.err, err);
      EXPECT_EQ(run.code, 1);
      EXPECT_NE(run.out.find(c.announced), std::string::npos) << run.out;
    }
    if (geteuid() == 0) {
      SCOPED_TRACE("directory the user cannot write");
      chmod(dir.path.c_str(), 0755);
      chmod(dir.file("t.jsonl").c_str(), 0644);
      const RunResult run = runBrenokUnprivileged(c.args, dir.path);
      EXPECT_EQ(run.err, err);
      EXPECT_EQ(run.code, 1);
      EXPECT_NE(run.out.find(c.announced), std::string::npos) << run.out;
      EXPECT_EQ(directoryEntries(dir.file("ro")), std::vector<std::string>{});
    }
  }
}

}  // namespace
