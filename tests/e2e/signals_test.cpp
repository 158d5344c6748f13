// Signals that end a run from outside: each removes the run's temporaries, then ends the process
// as it would have without a handler.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "holds.h"

namespace {

TEST(Signals, EverySignalThatEndsTheRunRemovesItsTemporaries) {
  // The look-up of an empty list has made its CSV's temporary and waits at its JSON output, a
  // FIFO, when the signal comes: the temporary goes and the older CSV stays. Ctrl-C is reported;
  // every other signal ends the process as it would have without a handler (with no core, as the
  // limit of the run allows none).
  for (const int signalNumber : runEndingSignals) {
    SCOPED_TRACE(strsignal(signalNumber));
    TempDir dir;
    writeFile(dir.file("empty.txt"), "");
    writeFile(dir.file("r.csv"), "older\r\n");
    ASSERT_EQ(mkfifo(dir.file("j.json").c_str(), 0600), 0);
    const pid_t pid = startBrenok(
        {}, {"vt-domain-lookup", "-q", "-a", "K", "-d", "empty.txt", "-o", "r.csv", "-j", "j.json"}, dir, [] {
          const rlimit noCore{0, 0};
          setrlimit(RLIMIT_CORE, &noCore);
        });
    const bool waiting = waitsAtAFifo(pid);
    const bool temporaryMade = directoryEntries(dir.path).size() == 6;
    kill(pid, signalNumber);
    const bool ctrlC = signalNumber == SIGINT;
    EXPECT_EQ(waitForExit(pid), ctrlC ? 1 : 128 + signalNumber);
    ASSERT_TRUE(waiting) << "brenok never reached the FIFO";
    EXPECT_TRUE(temporaryMade);
    EXPECT_EQ(readFile(dir.file("stderr")), ctrlC ? "SIGINT: Interrupted by Ctrl-C.\n" : "");
    EXPECT_EQ(readFile(dir.file("r.csv")), "older\r\n");
    EXPECT_EQ(directoryEntries(dir.path),
              (std::vector<std::string>{"empty.txt", "j.json", "r.csv", "stderr", "stdout"}));
  }
}

}  // namespace
