/*
 * Text for standard output gathers in one process-wide buffer, which goes to descriptor 1 once it
 * holds 64 KiB or, on a terminal, when a line feed arrives. The first failed write sets a lasting
 * flag: from then on each flush by writeOut, echo or flushOut throws, while writeErr and
 * exitProcess carry on.
 */
#include "general/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "general/file_descriptor.h"

namespace {

struct OutState {
  std::string buffer;
  bool terminal = false;
  bool broken = false;  // a write to standard output failed
  OutState() {
    terminal = isatty(1) == 1;
    buffer.reserve(1 << 16);
  }
};

OutState& out() {
  static OutState state;
  return state;
}

// Returns false when standard output can no longer be written.
bool flushBuffer() {
  OutState& s = out();
  if (s.buffer.empty()) return !s.broken;
  if (!s.broken && !writeAll(1, s.buffer.data(), s.buffer.size())) s.broken = true;
  // Cleared after a failure too, so unwritable text is neither retried nor left to pile up.
  s.buffer.clear();
  return !s.broken;
}

}  // namespace

void writeOut(std::string_view text) {
  OutState& s = out();
  s.buffer.append(text);
  // On a terminal the output is line-buffered; elsewhere it is written in large blocks.
  if (s.buffer.size() >= (1 << 16) || (s.terminal && text.find('\n') != std::string_view::npos)) {
    if (!flushBuffer()) throw StdoutClosed{};
  }
}

void echo(std::string_view text) {
  OutState& s = out();
  s.buffer.append(text);
  s.buffer.push_back('\n');
  if (s.buffer.size() >= (1 << 16) || s.terminal) {
    if (!flushBuffer()) throw StdoutClosed{};
  }
}

void flushOut() {
  if (!flushBuffer()) throw StdoutClosed{};
}

void writeErr(std::string_view text) {
  // The result is ignored so that the error text still goes out when standard output is closed.
  flushBuffer();
  writeAll(2, text.data(), text.size());
}

bool stdoutIsTerminal() { return out().terminal; }

void setConsoleColor(ConsoleColor color) {
  if (!stdoutIsTerminal()) return;
  switch (color) {
    case ConsoleColor::Red: writeOut("\x1b[31m"); break;
    case ConsoleColor::Green: writeOut("\x1b[32m"); break;
    case ConsoleColor::Yellow: writeOut("\x1b[33m"); break;
    case ConsoleColor::Cyan: writeOut("\x1b[36m"); break;
  }
}

void resetConsoleColor() {
  // The code holds no line feed, so it waits in the buffer behind the text it follows.
  if (stdoutIsTerminal()) writeOut("\x1b[0m");
}

int terminalWidth() {
  for (int fd = 0; fd <= 2; ++fd) {
    winsize ws{};
    if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  }
  return 80;
}

void exitProcess(int code) {
  // Flushed here because destroying the buffer at exit writes nothing; a non-zero code is kept.
  if (!flushBuffer() && code == 0) code = 1;
  std::exit(code);
}
