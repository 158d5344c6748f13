#pragma once
// Everything that a signal handler touches, and the handlers themselves.
//
// A signal that ends the run from outside (Ctrl-C, a kill, a closed terminal, a timer) and a crash
// both end the process here. A handler may only:
// - raise the ending flag, then sleep while another thread is putting files in place;
// - write out the lines handed over to streamed files, through the one write-out step a command
//   has set (setRunEndingWriteOut);
// - remove the temporaries in the registry, each through the descriptor of its directory;
// - after Ctrl-C, write out the console's buffered standard output, unless the buffer is being
//   changed or written at that moment;
// - write its one-line report to standard error and end the process with _exit(1), or end it by
//   the signal's own default action.
// It makes async-signal-safe system calls only: it allocates nothing, takes no lock, and reads
// only what was published for it before it could run (atomics, fixed slots, pointers set once).
// The threads that touch the same things take the matching steps: they block the run-ending
// signals while they write out what a handler would write out too, register a temporary before it
// exists, and hold the placing gate while they put files in place.
#include <signal.h>

#include <array>
#include <string>

// The signals that end a run from outside: Ctrl-C, a kill, a closed terminal, Ctrl-\, the user
// signals, the timers, the CPU-time limit and SIGPOLL, whose default actions all end the process.
// The threads of the run other than the main one keep them blocked, so that the handlers run on
// the main thread, which blocks them itself while it writes out what its handlers would write out.
inline constexpr std::array<int, 11> runEndingSignals{SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,
                                                      SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL};

sigset_t runEndingSignalSet();

// Blocks the run-ending signals in the calling thread for its lifetime.
struct RunEndingSignalsBlocked {
  sigset_t previous;
  RunEndingSignalsBlocked();
  ~RunEndingSignalsBlocked();
  RunEndingSignalsBlocked(const RunEndingSignalsBlocked&) = delete;
  RunEndingSignalsBlocked& operator=(const RunEndingSignalsBlocked&) = delete;
};

// Installs the handlers: the one-line reports of Ctrl-C and of the crash signals, the clean-up of
// the other run-ending signals, after which each ends the process by its own default action;
// SIGPIPE and SIGXFSZ are ignored, so that a closed reader and the file-size limit show up as failed
// writes. A signal that the run was started with ignored stays ignored. Called at the start of
// main, before anything is written.
void installSignalHandlers();

// The temporaries of the output files being written, which a handler removes. A slot holds a path
// relative to a directory descriptor (AT_FDCWD for a path as given).
// Takes a slot for `path` before the file is made, so that no moment passes in which an interrupt
// would leave it behind; -1 when every slot is taken or the path cannot fit. Once the run is
// ending, the thread waits for the end instead.
int registerTemporary(int directory, const std::string& path);
// The file of the slot is made (open): from now on a handler removes it without waiting.
void markTemporaryMade(int slot);
// The file of the slot is gone or in place; -1 is no slot.
void releaseTemporary(int slot);

// Held while files are put in place: the run-ending signals are blocked in this thread, and a
// handler on another thread waits until the placing is over. One thread places at a time. Once
// the run is ending, the thread waits for the end instead of placing anything.
struct PlacingFiles {
  RunEndingSignalsBlocked blocked;
  PlacingFiles();
  ~PlacingFiles();
  PlacingFiles(const PlacingFiles&) = delete;
  PlacingFiles& operator=(const PlacingFiles&) = delete;
};

// The clean-up of a handler: raises the ending flag, so that from then on no temporary is made and
// no file is placed, waits while another thread puts files in place, and removes every registered
// temporary (waiting for one that another thread is making at that moment). Async-signal-safe.
void removeUnfinishedOutputFiles();

// The step that writes out what was handed over to the files that are written as the run goes
// (nullptr: none). It is called once, by the first handler of a run-ending signal, before the
// temporaries go; it must be async-signal-safe.
void setRunEndingWriteOut(void (*writeOut)());

// The console's buffer of standard output, shared once it exists, for the handler of Ctrl-C.
void shareConsoleBuffer(const std::string* buffer, const bool* broken);
// Marks the console's buffer as being changed or written for the guard's lifetime: a handler then
// leaves it alone.
struct ConsoleBufferBusy {
  ConsoleBufferBusy();
  ~ConsoleBufferBusy();
  ConsoleBufferBusy(const ConsoleBufferBusy&) = delete;
  ConsoleBufferBusy& operator=(const ConsoleBufferBusy&) = delete;
};
