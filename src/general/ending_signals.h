#pragma once
// The signals that end a run from outside: Ctrl-C, a kill and a closed terminal. Whatever a run
// must leave on disk when it is ended this way, its handlers write out or remove; the threads of
// the run other than the main one keep them blocked, so that the handlers run on the main thread,
// which blocks them itself while it writes the same things out.
#include <signal.h>

#include <array>

inline constexpr std::array<int, 3> runEndingSignals{SIGINT, SIGTERM, SIGHUP};

inline sigset_t runEndingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signalNumber : runEndingSignals) sigaddset(&set, signalNumber);
  return set;
}

// Whether the disposition is "ignore", as a run started under nohup finds SIGHUP: such a signal
// cannot end the run, and stays ignored.
inline bool isIgnored(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

// Blocks them in the calling thread for its lifetime.
struct RunEndingSignalsBlocked {
  sigset_t previous;
  RunEndingSignalsBlocked() {
    const sigset_t block = runEndingSignalSet();
    pthread_sigmask(SIG_BLOCK, &block, &previous);
  }
  ~RunEndingSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
  RunEndingSignalsBlocked(const RunEndingSignalsBlocked&) = delete;
  RunEndingSignalsBlocked& operator=(const RunEndingSignalsBlocked&) = delete;
};
