// An allocation that fails, wherever it comes, ends the run with the out-of-memory report (or, for a
// thread that cannot be had, its own report) and exit code 1, older files untouched; or the run
// does without it and ends as it always does (with the same error, for a run that fails anyway).
// Never a crash, never another kind of error, never a report that itself needs the memory that is
// missing.
//
// The runs preload tests/failing_allocator, which makes the N-th allocation of the run fail (once,
// or from then on), and are walked over every N of a reference run of the same command.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string outOfMemory = "Error: unhandled exception: out of memory [OutOfMemoryError]\n";
const std::regex threadNotStarted("Error: unhandled exception: cannot start a thread: [^\n]* \\[OutOfMemoryError\\]\n");
const std::string olderBytes = "older bytes of a file the run writes over\n";

enum class Mode { Once, Onward };

struct Failing {
  uint64_t allocation = 0;  // 0: none fails
  Mode mode = Mode::Once;
};

struct Finished {
  int code = -1;  // 128 + signal number when killed by one
  std::string out;
  std::string err;
};

// The environment of a run: the tests' own, with the library preloaded and told what to fail.
// AddressSanitizer's runtime is not first among the libraries then, which it accepts when told.
std::vector<std::string> environmentFor(Failing failing, const std::string& countFile) {
  std::vector<std::string> variables;
  std::string asanOptions = "verify_asan_link_order=0";
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable = *entry;
    if (variable.starts_with("ASAN_OPTIONS=")) {
      asanOptions = std::string(variable.substr(13)) + ":" + asanOptions;
      continue;
    }
    if (variable.starts_with("LD_PRELOAD=") || variable.starts_with("BRENOK_FAIL") ||
        variable.starts_with("BRENOK_ALLOCATION") || variable.starts_with("TZ=")) {
      continue;
    }
    variables.emplace_back(variable);
  }
  variables.push_back("ASAN_OPTIONS=" + asanOptions);
  variables.push_back("TZ=UTC");
  variables.push_back(std::string("LD_PRELOAD=") + BRENOK_FAILING_ALLOCATOR);
  if (failing.allocation != 0) {
    variables.push_back("BRENOK_FAIL_ALLOCATION=" + std::to_string(failing.allocation));
    variables.push_back(std::string("BRENOK_FAIL_ALLOCATION_MODE=") + (failing.mode == Mode::Once ? "once" : "onward"));
  }
  if (!countFile.empty()) variables.push_back("BRENOK_ALLOCATION_COUNT_FILE=" + countFile);
  return variables;
}

// Runs brenok in `cwd` with the library, standard input from /dev/null and the two outputs in
// files beside `cwd`. Started with posix_spawn, which the sweep's threads may call side by side.
Finished runFailing(const std::vector<std::string>& args, const std::string& cwd, Failing failing,
                    const std::string& countFile = "") {
  std::vector<std::string> argStorage{brenokBinary()};
  argStorage.insert(argStorage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argStorage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStorage = environmentFor(failing, countFile);
  std::vector<char*> envp;
  for (std::string& variable : envStorage) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const std::string outPath = cwd + ".out";
  const std::string errPath = cwd + ".err";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The dispositions and the mask a shell gives it, whatever the test runner has.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signalNumber : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, signalNumber);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) throw std::runtime_error("posix_spawn: " + std::string(std::strerror(error)));
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  Finished finished;
  finished.code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  finished.out = readFile(outPath);
  finished.err = readFile(errPath);
  fs::remove(outPath);
  fs::remove(errPath);
  return finished;
}

// The regular files under a directory, by path relative to it; links are the inputs, not files of
// the run.
std::map<std::string, std::string> filesUnder(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_symlink() || !entry.is_regular_file()) continue;
    files[fs::relative(entry.path(), dir).string()] = readFile(entry.path().string());
  }
  return files;
}

struct Command {
  std::string name;
  std::vector<std::string> args;
  // Files that exist when the run starts, relative to its directory: a failed run leaves each with
  // its bytes, a successful one as the reference run left it.
  std::vector<std::string> older;
  // A directory of streamed files (the per-computer files of a split): a failed run leaves each
  // file there with a beginning of its reference content, what was handled before the failure.
  std::string streamed;
  // Links made in the run's directory: name -> target.
  std::vector<std::pair<std::string, std::string>> links;
};

// One directory per run, with the older files and the links in place.
std::string prepareRun(const Command& command, const std::string& dir) {
  fs::create_directories(dir);
  for (const std::string& name : command.older) {
    fs::create_directories(fs::path(dir + "/" + name).parent_path());
    writeFile(dir + "/" + name, olderBytes);
  }
  for (const auto& [name, target] : command.links) fs::create_symlink(target, dir + "/" + name);
  return dir;
}

struct Reference {
  Finished run;
  std::map<std::string, std::string> files;
  uint64_t allocations = 0;
  uint64_t beforeMain = 0;
};

Reference referenceRun(const Command& command, const std::string& dir) {
  prepareRun(command, dir);
  Reference reference;
  const std::string countFile = dir + ".count";
  reference.run = runFailing(command.args, dir, {}, countFile);
  reference.files = filesUnder(dir);
  const std::string counts = readFile(countFile);
  reference.allocations = std::stoull(counts);
  reference.beforeMain = std::stoull(counts.substr(counts.find(' ') + 1));
  fs::remove(countFile);
  removeTree(dir);
  return reference;
}

// What is wrong with a run's end, or empty when it is one of the allowed ends.
std::string judge(const Command& command, const Reference& reference, const Finished& run,
                  const std::map<std::string, std::string>& files) {
  const bool failsAsReference =
      reference.run.code != 0 && run.code == reference.run.code && run.err == reference.run.err;
  if (run.code == 0) {
    if (maskElapsed(run.out) != maskElapsed(reference.run.out)) return "exit code 0 with other output";
    if (run.err != reference.run.err) return "exit code 0 with other errors: " + run.err;
    if (files != reference.files) return "exit code 0 with other files";
    return "";
  }
  if (!failsAsReference &&
      (run.code != 1 || (run.err != outOfMemory && !std::regex_match(run.err, threadNotStarted)))) {
    return "exit code " + std::to_string(run.code) + ": " + run.err.substr(0, 2000);
  }
  if (!maskElapsed(reference.run.out).starts_with(maskElapsed(run.out))) return "output that the run would not print";
  for (const auto& [path, bytes] : files) {
    const bool isOlder = std::find(command.older.begin(), command.older.end(), path) != command.older.end();
    if (isOlder) {
      if (bytes != olderBytes) return "an older file changed: " + path;
    } else if (!command.streamed.empty() && path.starts_with(command.streamed + "/")) {
      const auto kept = reference.files.find(path);
      if (kept == reference.files.end() || !kept->second.starts_with(bytes)) return "a streamed file not kept: " + path;
    } else {
      return "a file left behind: " + path;
    }
  }
  for (const std::string& path : command.older) {
    if (files.count(path) == 0) return "an older file gone: " + path;
  }
  return "";
}

struct Fault {
  Failing failing;
  std::string what;
};

// Every allocation of the reference run made to fail in turn, once and from then on, the runs side
// by side. Returns the faults found, by mode and allocation.
std::vector<Fault> sweep(const Command& command, const Reference& reference, const std::string& base) {
  std::vector<Failing> runs;
  for (Mode mode : {Mode::Once, Mode::Onward}) {
    for (uint64_t n = 1; n <= reference.allocations; ++n) runs.push_back({n, mode});
  }
  std::atomic<size_t> next{0};
  std::mutex found;
  std::vector<Fault> faults;
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < runs.size();) {
      const Failing failing = runs[i];
      const std::string dir = prepareRun(command, base + "/" + std::to_string(i));
      const Finished run = runFailing(command.args, dir, failing);
      const std::string what = judge(command, reference, run, filesUnder(dir));
      removeTree(dir);
      if (what.empty()) continue;
      const std::lock_guard lock(found);
      faults.push_back({failing, what});
    }
  };
  std::vector<std::thread> workers;
  const unsigned count = std::max(2u, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < count; ++i) workers.emplace_back(work);
  for (std::thread& worker : workers) worker.join();
  std::sort(faults.begin(), faults.end(), [](const Fault& a, const Fault& b) {
    return std::pair(a.failing.mode, a.failing.allocation) < std::pair(b.failing.mode, b.failing.allocation);
  });
  return faults;
}

void expectNoFault(const Command& command, const std::string& base) {
  SCOPED_TRACE(command.name);
  const Reference reference = referenceRun(command, base + "/reference");
  // Nothing is allocated before main, where a failure could not be reported.
  EXPECT_EQ(reference.beforeMain, 0u);
  const std::vector<Fault> faults = sweep(command, reference, base);
  // The first run of each kind of fault, kinds told apart by their text without its numbers.
  std::map<std::string, std::pair<const Fault*, size_t>> kinds;
  for (const Fault& fault : faults) {
    const std::string kind = std::to_string(static_cast<int>(fault.failing.mode)) +
                             std::regex_replace(fault.what, std::regex("0x[0-9a-f]+|[0-9]+"), "#");
    ++kinds.try_emplace(kind, &fault, 0).first->second.second;
  }
  for (const auto& [kind, first] : kinds) {
    const Fault& fault = *first.first;
    ADD_FAILURE() << command.name << ": allocation " << fault.failing.allocation
                  << (fault.failing.mode == Mode::Once ? " failed once" : " and every later one failed") << " (and "
                  << first.second - 1 << " more runs alike): " << fault.what;
  }
  EXPECT_EQ(faults.size(), 0u) << " faults among " << 2 * reference.allocations << " runs";
}

std::string samples() { return std::string(BRENOK_SOURCE_DIR) + "/samples"; }
std::string sampleTimeline() { return samples() + "/timeline.jsonl"; }

void expectNoFaults(const std::vector<Command>& commands) {
  TempDir dir;
  for (const Command& command : commands) expectNoFault(command, dir.file(command.name));
}

bool smallChunks() { return brenokBinary() != BRENOK_BINARY; }

// Before anything is open: the static initialisers, the console, simdjson's choice of its
// implementation, the report itself.
TEST(AllocationFailures, AtStartAndInTheReport) {
  if (smallChunks()) GTEST_SKIP() << "the start is the same for either executable";
  expectNoFaults({
      {"version", {"--version"}, {}, "", {}},
      {"timeline-partition-diagnostic", {"timeline-partition-diagnostic", "-t", sampleTimeline()}, {}, "", {}},
  });
}

// The lines printed once the files are in place, the four hash lists placed together.
TEST(AllocationFailures, AfterTheFilesArePlaced) {
  if (smallChunks()) GTEST_SKIP() << "the workers are swept by the cases that start them";
  expectNoFaults({
      {"timeline-logon", {"timeline-logon", "-t", sampleTimeline(), "-o", "logons.csv"}, {"logons.csv"}, "", {}},
      {"list-hashes",
       {"list-hashes", "-t", sampleTimeline(), "-o", "case"},
       {"case-MD5-hashes.txt", "case-SHA1-hashes.txt", "case-SHA256-hashes.txt", "case-ImportHashes.txt"},
       "",
       {}},
  });
}

// The patterns of the indicators and of the process tree, compiled and matched.
TEST(AllocationFailures, InPatterns) {
  if (smallChunks()) GTEST_SKIP() << "the workers are swept by the cases that start them";
  expectNoFaults({
      {"list-domains", {"list-domains", "-t", sampleTimeline(), "-o", "domains.txt"}, {"domains.txt"}, "", {}},
      {"list-ip-addresses", {"list-ip-addresses", "-t", sampleTimeline(), "-o", "ips.txt"}, {"ips.txt"}, "", {}},
      {"sysmon-process-tree",
       {"sysmon-process-tree", "-t", sampleTimeline(), "-p", "7C3D9A10-5B2E-4F61-8D47-2A9E6B1C0F03", "-o", "tree.txt"},
       {"tree.txt"},
       "",
       {}},
  });
}

// A generated timeline of that many MiB: from 4 on, it is read on the worker threads; from 1 on, its
// splits write out enough at once for several threads to write it.
std::string generatedTimeline(const TempDir& dir, const std::string& format, const std::string& mebibytes) {
  const std::string path = dir.file("timeline." + format);
  const std::string command = "python3 " + std::string(BRENOK_SOURCE_DIR) + "/bench/gen_timeline.py --size-mb " +
                              mebibytes + " --seed 3 --format " + format + " > " + path;
  if (std::system(command.c_str()) != 0) throw std::runtime_error(command);
  return path;
}

// The worker pool, started, given tasks and ended with the process; the executable that reads in
// small chunks has the samples read on it, the other a timeline of a few MB.
TEST(AllocationFailures, InTheWorkerPool) {
  TempDir inputs;
  std::vector<Command> commands = {
      {"ttp-visualize", {"ttp-visualize", "-t", sampleTimeline(), "-o", "layer.json"}, {"layer.json"}, "", {}}};
  if (!smallChunks()) {
    const std::string timeline = generatedTimeline(inputs, "jsonl", "4.5");
    commands.push_back(
        {"ttp-visualize of a few MB", {"ttp-visualize", "-t", timeline, "-o", "layer.json"}, {"layer.json"}, "", {}});
  }
  expectNoFaults(commands);
}

// The per-computer files of the splits, written out by several threads.
TEST(AllocationFailures, InTheSplits) {
  if (smallChunks()) GTEST_SKIP() << "the workers are swept by the cases that start them";
  TempDir inputs;
  expectNoFaults({
      {"split-json-timeline",
       {"split-json-timeline", "-t", generatedTimeline(inputs, "jsonl", "1.5"), "-o", "split"},
       {"split/notes.txt"},
       "split",
       {}},
      {"split-csv-timeline",
       {"split-csv-timeline", "-t", generatedTimeline(inputs, "csv", "1.5"), "-o", "split"},
       {"split/notes.txt"},
       "split",
       {}},
  });
}

// Files read through the C library, whose own allocations fail as ENOMEM: the ATT&CK data and the
// rules directory.
TEST(AllocationFailures, InFileReads) {
  if (smallChunks()) GTEST_SKIP() << "the workers are swept by the cases that start them";
  expectNoFaults({
      {"ttp-summary",
       {"ttp-summary", "-t", sampleTimeline(), "-o", "summary.csv"},
       {"summary.csv"},
       "",
       {{"mitre-attack.json", fixture("attack/mitre-attack.json")}}},
      {"list-unused-rules",
       {"list-unused-rules", "-t", samples() + "/timeline.csv", "-r", samples() + "/rules", "-o", "unused.txt"},
       {"unused.txt"},
       "",
       {}},
  });
}

// Rows that cannot be read, met on the workers by the executable that reads in small chunks, each
// worker that meets one keeping what is wrong with it: the run ends with the first row's error as
// the reference run does, or for want of memory.
TEST(AllocationFailures, AtCsvRowsThatCannotBeRead) {
  TempDir inputs;
  std::string csv = "\"Timestamp\",\"Computer\",\"Channel\"\n";
  for (int i = 0; i < 120; ++i) {
    csv += "\"t" + std::to_string(i) + "\",\"PC" + std::to_string(i % 3) + "\",\"Sec\"\n";
    if (i >= 40 && i % 2 == 0) csv += "\"t\",\"B\"x,\"Sec\"\n";
  }
  writeFile(inputs.file("bad.csv"), csv);
  expectNoFaults({{"split-csv-timeline of bad rows",
                   {"split-csv-timeline", "-t", inputs.file("bad.csv"), "-o", "split"},
                   {"split/notes.txt"},
                   "split",
                   {}}});
}

}  // namespace
