#pragma once
// Runs the built brenok as a user would, with standard input from /dev/null, standard output
// and standard error captured (so width 80, no colours, no progress bar) and TZ=UTC.
#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "support/support.h"

// The signals that end a run from outside: Ctrl-C, which is reported, then those that end the
// process by their own default action once the run has cleaned up.
inline constexpr int runEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2,
                                           SIGALRM, SIGPROF, SIGVTALRM, SIGXCPU, SIGPOLL};

struct RunResult {
  std::string out;
  std::string err;
  int code = -1;  // exit code; 128 + signal number when killed by a signal
};

// The executable that the cases run: brenok, or with BRENOK_E2E_SMALL_CHUNKS=1 in the tests'
// environment the test build's brenok_small_chunks, which reads every timeline on the workers in
// chunks of a few bytes.
std::string brenokBinary();

// Runs brenok with `args` in the working directory `cwd` (the current one when empty).
RunResult runBrenok(const std::vector<std::string>& args, const std::string& cwd = "");
// Runs `wrapper` (a program found on PATH and its arguments) with brenok and `args` appended, as
// runBrenok runs brenok: for limits (prlimit) or injected faults (strace).
RunResult runBrenokUnder(const std::vector<std::string>& wrapper, const std::vector<std::string>& args,
                         const std::string& cwd = "");
// Runs brenok as the unprivileged user "nobody" (65534), so that file permissions apply even when
// the tests run as root. Only meaningful when the tests run as root. It runs a copy of the
// executable that every user may run, so that it runs wherever the build lies; the paths it is
// given must be within that user's reach.
RunResult runBrenokUnprivileged(const std::vector<std::string>& args, const std::string& cwd = "");
// Runs `wrapper` with brenok as that user, as runBrenokUnder does: for limits that hold an
// unprivileged user only (prlimit --nproc).
RunResult runBrenokUnprivilegedUnder(const std::vector<std::string>& wrapper, const std::vector<std::string>& args,
                                     const std::string& cwd = "");
// Runs brenok on a pseudo-terminal of the given width; returns everything it wrote.
RunResult runBrenokOnTerminal(const std::vector<std::string>& args, int columns, const std::string& cwd = "");

// Starts `wrapper` with brenok and `args` (or brenok alone) in `dir`, as runBrenok would, but
// without waiting: standard output and error go to the files "stdout" and "stderr" there.
// `inChild`, when given, runs in the new process just before the program starts, to change what it
// is given (a descriptor closed, a signal ignored, a limit).
pid_t startBrenok(const std::vector<std::string>& wrapper, const std::vector<std::string>& args, const TempDir& dir,
                  void (*inChild)() = nullptr);
// The exit code of the process started, as RunResult gives it.
int waitForExit(pid_t pid);

// Path of a file under tests/fixtures.
std::string fixture(const std::string& name);
// Replaces the numbers of every "Elapsed time: ..." line by "H hours, M minutes, S seconds".
std::string maskElapsed(const std::string& text);
// The banner as a command prints it when standard output is redirected.
std::string bannerText();

// The field count of every record of a CSV file as Python's csv module reads it (run with
// /usr/bin/python3, whose standard library is Debian's); throws std::runtime_error when the
// reader cannot be run.
std::vector<size_t> csvFieldCounts(const std::string& path);

// Everything read from the descriptor until its end.
std::string readToEnd(int fd);
