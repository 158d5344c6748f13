#include "general/signals.h"

#include <fcntl.h>
#include <limits.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "general/address_sanitizer.h"
#include "general/file_descriptor.h"

namespace {

// Raised by the handlers as the run ends: no temporary is made after that, since nothing would
// remove it, and no file is placed, since the handler would not wait for it.
std::atomic<bool> ending{false};

// For a thread that finds the run ending: the handler that ends it ends the process.
[[noreturn]] void waitForTheEnd() {
  for (;;) ::pause();
}

void pauseBriefly() {
  const timespec pause{0, 1000000};
  ::nanosleep(&pause, nullptr);
}

// The registry of temporaries: fixed slots, each a state and a path relative to a directory
// descriptor. The state is one word, a kind and the thread that holds the slot: Claimed while the
// path is copied in, Opening while the file is being made, Live once it is open. The threads share
// the registry with a handler that may run on any one of them.
enum SlotKind : uint64_t { Free = 0, Claimed = 1, Opening = 2, Live = 3 };
constexpr int registrySize = 64;
struct RegistrySlot {
  std::atomic<uint64_t> state{Free};
  int directory = AT_FDCWD;
  char path[PATH_MAX];
};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the signal handler reads the slot states");
RegistrySlot registry[registrySize];

uint64_t slotState(SlotKind kind) { return static_cast<uint64_t>(::gettid()) << 2 | kind; }
SlotKind kindOf(uint64_t state) { return static_cast<SlotKind>(state & 3); }
bool heldHere(uint64_t state) { return state >> 2 == static_cast<uint64_t>(::gettid()); }

// Removes the registered temporaries. A file that another thread is making is waited for (a
// second at most), so that it is not made after its removal; the slot of a file that the
// interrupted thread itself was making is taken as it stands.
void removeRegistered() {
  for (RegistrySlot& slot : registry) {
    for (int waits = 0;; ++waits) {
      const uint64_t state = slot.state.load();
      const SlotKind kind = kindOf(state);
      if (kind == Opening && !heldHere(state) && waits < 1000) {
        pauseBriefly();
        continue;
      }
      if (kind == Live || kind == Opening) ::unlinkat(slot.directory, slot.path, 0);
      break;
    }
  }
}

// The thread that is putting files in place (its id), or 0. The handlers wait while it is a thread
// other than theirs; one thread places at a time, so that one word tells them.
std::atomic<pid_t> placingThread{0};
std::mutex placing;

// Waits while another thread puts files in place; files that this thread was placing when the
// signal came are left as they stand.
void waitForPlacing() {
  for (;;) {
    const pid_t placer = placingThread.load();
    if (placer == 0 || placer == ::gettid()) return;
    pauseBriefly();
  }
}

std::atomic<void (*)()> runEndingWriteOut{nullptr};

// The console's buffer, and whether it is being changed or written at this moment.
std::atomic<const std::string*> consoleBuffer{nullptr};
std::atomic<const bool*> consoleBroken{nullptr};
volatile sig_atomic_t consoleBusy = 0;

void flushConsoleBuffer() {
  const std::string* buffer = consoleBuffer.load(std::memory_order_acquire);
  const bool* broken = consoleBroken.load(std::memory_order_acquire);
  if (buffer == nullptr || consoleBusy != 0 || (broken != nullptr && *broken)) return;
  const char* data = buffer->data();
  size_t left = buffer->size();
  while (left > 0) {
    const ssize_t written = ::write(1, data, left);
    if (written <= 0) return;
    data += written;
    left -= static_cast<size_t>(written);
  }
}

void writeReport(const char* message) {
  size_t left = std::strlen(message);
  while (left > 0) {
    const ssize_t written = ::write(2, message, left);
    if (written <= 0) break;
    message += written;
    left -= static_cast<size_t>(written);
  }
}

// What every handler of a signal that ends the run does first: the lines of the streamed files are
// written out (once), then the temporaries go.
void endRunFromSignal() {
  ending.store(true);
  waitForPlacing();
  if (void (*writeOut)() = runEndingWriteOut.exchange(nullptr)) writeOut();
  removeRegistered();
}

// Ctrl-C and the crash signals: the clean-up, then one line on standard error and exit code 1.
void onFatalSignal(int signalNumber) {
  if (signalNumber == SIGINT) {
    endRunFromSignal();
    // What the run has printed reaches standard output before the report, as at any other exit.
    // After a crash the buffer may be damaged, so it is left alone.
    flushConsoleBuffer();
  } else {
    removeUnfinishedOutputFiles();
  }
  const char* message = "";
  switch (signalNumber) {
    case SIGINT: message = "SIGINT: Interrupted by Ctrl-C.\n"; break;
    case SIGSEGV: message = "SIGSEGV: Illegal storage access. (Attempt to read from nil?)\n"; break;
    case SIGABRT: message = "SIGABRT: Abnormal termination.\n"; break;
    case SIGFPE: message = "SIGFPE: Arithmetic error.\n"; break;
    case SIGILL: message = "SIGILL: Illegal operation.\n"; break;
    default: break;
  }
  writeReport(message);
  _exit(1);
}

// A kill, a closed terminal, Ctrl-\, a timer or a limit: the clean-up, then the signal ends the
// process as it would have without a handler.
void onTermination(int signalNumber) {
  const int savedErrno = errno;
  endRunFromSignal();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signalNumber, &fallback, nullptr);
  // Taken once the handler returns: the run-ending signals are blocked while it runs.
  raise(signalNumber);
  errno = savedErrno;
}

// Whether the disposition is "ignore", as a run started under nohup finds SIGHUP.
bool isIgnored(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

// Whether a handler other than the default or "ignore" is installed for the signal: in a
// sanitizer build, the sanitizer runtime's own report.
bool hasHandler(const struct sigaction& action) {
  if ((action.sa_flags & SA_SIGINFO) != 0) return action.sa_sigaction != nullptr;
  return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

struct sigaction currentAction(int signalNumber) {
  struct sigaction current {};
  sigaction(signalNumber, nullptr, &current);
  return current;
}

void install(int signalNumber, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_ONSTACK;
  // No other run-ending signal interrupts a handler: the first one ends the run.
  action.sa_mask = runEndingSignalSet();
  sigaction(signalNumber, &action, nullptr);
}

}  // namespace

sigset_t runEndingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signalNumber : runEndingSignals) sigaddset(&set, signalNumber);
  return set;
}

RunEndingSignalsBlocked::RunEndingSignalsBlocked() {
  const sigset_t block = runEndingSignalSet();
  pthread_sigmask(SIG_BLOCK, &block, &previous);
}

RunEndingSignalsBlocked::~RunEndingSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }

void installSignalHandlers() {
  // On the main thread the handlers run on a stack of their own, so that a stack overflow there is
  // still reported. An alternate stack belongs to the thread that sets it: the other threads have
  // none, and an overflow on one of them ends the process without the report.
  static char handlerStack[1 << 16];
  stack_t altStack{};
  altStack.ss_sp = handlerStack;
  altStack.ss_size = sizeof handlerStack;
  sigaltstack(&altStack, nullptr);
  for (int signalNumber : {SIGINT, SIGSEGV, SIGABRT, SIGFPE, SIGILL}) {
    const struct sigaction current = currentAction(signalNumber);
    // A Ctrl-C that the run was started with ignored (a command started with "&" from a script)
    // cannot end it, and stays ignored.
    if (signalNumber == SIGINT && isIgnored(current)) continue;
    // In a sanitizer build, a crash signal that AddressSanitizer reports (SIGSEGV and SIGFPE by
    // default, the others when its options ask for them) stays with it, so the crash shows its
    // stack trace instead of the one-line report.
    if (addressSanitizerBuild && signalNumber != SIGINT && hasHandler(current)) continue;
    install(signalNumber, onFatalSignal);
  }
  for (int signalNumber : runEndingSignals) {
    if (signalNumber != SIGINT && !isIgnored(currentAction(signalNumber))) install(signalNumber, onTermination);
  }
  // A closed standard output shows up as a failed write, which ends the run with exit code 1; a
  // write past the file-size limit (ulimit -f) fails with EFBIG and is reported as "cannot write".
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int signalNumber : {SIGPIPE, SIGXFSZ}) sigaction(signalNumber, &ignore, nullptr);
}

int registerTemporary(int directory, const std::string& path) {
  // A run that ends through exit() with a file still being written removes its temporary too.
  static const bool removedAtExit = std::atexit(removeRegistered) == 0;
  (void)removedAtExit;
  if (path.size() >= PATH_MAX) return -1;
  for (RegistrySlot& slot : registry) {
    uint64_t expected = Free;
    if (slot.state.compare_exchange_strong(expected, slotState(Claimed))) {
      slot.directory = directory;
      std::memcpy(slot.path, path.c_str(), path.size() + 1);
      slot.state.store(slotState(Opening));
      if (ending.load()) {
        // A handler is ending the run and may have passed this slot already; the thread waits
        // for the end instead of making a file that would stay behind.
        slot.state.store(Free);
        waitForTheEnd();
      }
      return static_cast<int>(&slot - registry);
    }
  }
  return -1;
}

void markTemporaryMade(int slot) { registry[slot].state.store(slotState(Live)); }

void releaseTemporary(int slot) {
  if (slot >= 0) registry[slot].state.store(Free);
}

PlacingFiles::PlacingFiles() {
  placing.lock();
  placingThread.store(::gettid());
  if (ending.load()) {
    placingThread.store(0);
    waitForTheEnd();
  }
}

PlacingFiles::~PlacingFiles() {
  placingThread.store(0);
  placing.unlock();
}

void removeUnfinishedOutputFiles() {
  ending.store(true);
  waitForPlacing();
  removeRegistered();
}

void setRunEndingWriteOut(void (*writeOut)()) { runEndingWriteOut.store(writeOut); }

void shareConsoleBuffer(const std::string* buffer, const bool* broken) {
  consoleBroken.store(broken, std::memory_order_release);
  consoleBuffer.store(buffer, std::memory_order_release);
}

ConsoleBufferBusy::ConsoleBufferBusy() {
  consoleBusy = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

ConsoleBufferBusy::~ConsoleBufferBusy() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  consoleBusy = 0;
}
