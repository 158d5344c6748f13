#include "general/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <string>

#include "general/file_descriptor.h"
#include "general/utf8.h"

namespace {

struct OutState;
// Set once the state exists, for the signal handler, which must not construct it.
std::atomic<OutState*> outForHandler{nullptr};

// Made on the first use of the console. It allocates nothing, so that a report on standard error
// can always be written: the buffer is reserved by reserveConsole, at start.
struct OutState {
  std::string buffer;
  bool terminal = false;
  bool broken = false;  // a write to standard output failed
  OutState() {
    terminal = isatty(1) == 1;
    outForHandler.store(this, std::memory_order_release);
  }
};

// Non-zero while the buffer is being changed or written: a handler then leaves it alone.
volatile sig_atomic_t outBusy = 0;

OutState& out() {
  static OutState state;
  return state;
}

// Marks the buffer busy for the lifetime of the guard; the fences keep the compiler from moving
// the buffer's changes outside it.
struct BusyBuffer {
  BusyBuffer() {
    outBusy = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
  ~BusyBuffer() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    outBusy = 0;
  }
};

// Returns false when standard output can no longer be written.
bool flushBuffer() {
  OutState& s = out();
  BusyBuffer busy;
  if (s.buffer.empty()) return !s.broken;
  if (!s.broken && !writeAll(1, s.buffer.data(), s.buffer.size())) s.broken = true;
  s.buffer.clear();
  return !s.broken;
}

}  // namespace

void reserveConsole() {
  OutState& s = out();
  BusyBuffer busy;
  s.buffer.reserve(1 << 16);
}

namespace {

// Adds text to the buffer without letting it grow past what was reserved, so that no line of the run
// needs memory of its own (the last ones among them, printed once the output files are in place):
// text that does not fit is preceded by what is buffered, and text larger than the buffer goes to
// standard output directly.
void buffer(OutState& s, std::string_view text) {
  if (text.size() > s.buffer.capacity() - s.buffer.size()) {
    if (!flushBuffer()) throw StdoutClosed{};
    if (text.size() > s.buffer.capacity()) {
      if (s.broken || !writeAll(1, text.data(), text.size())) {
        s.broken = true;
        throw StdoutClosed{};
      }
      return;
    }
  }
  BusyBuffer busy;
  s.buffer.append(text);
}

}  // namespace

void writeOut(std::string_view text) {
  OutState& s = out();
  buffer(s, text);
  // On a terminal the output is line-buffered; elsewhere it is written in large blocks.
  if (s.buffer.size() >= (1 << 16) || (s.terminal && text.find('\n') != std::string_view::npos)) {
    if (!flushBuffer()) throw StdoutClosed{};
  }
}

void echo(std::string_view text) {
  OutState& s = out();
  buffer(s, text);
  buffer(s, "\n");
  if (s.buffer.size() >= (1 << 16) || s.terminal) {
    if (!flushBuffer()) throw StdoutClosed{};
  }
}

void flushOut() {
  if (!flushBuffer()) throw StdoutClosed{};
}

// Allocates nothing: the report of a failed allocation is written with it.
void writeErr(std::string_view text) {
  flushBuffer();
  writeAll(2, text.data(), text.size());
}

void flushOutFromSignalHandler() {
  OutState* s = outForHandler.load(std::memory_order_acquire);
  if (s == nullptr || outBusy != 0 || s->broken) return;
  const char* data = s->buffer.data();
  size_t left = s->buffer.size();
  while (left > 0) {
    const ssize_t written = ::write(1, data, left);
    if (written <= 0) return;
    data += written;
    left -= static_cast<size_t>(written);
  }
}

bool stdoutIsTerminal() { return out().terminal; }

bool stderrIsTerminal() {
  static const bool terminal = isatty(2) == 1;
  return terminal;
}

void appendEscapedControls(std::string& out, std::string_view text) {
  static constexpr char hexDigits[] = "0123456789abcdef";
  size_t plain = 0;  // start of the bytes not yet appended
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    unsigned code = c;
    size_t length = 1;
    if (c < 0x80) {
      if ((c >= 0x20 && c != 0x7f) || c == '\t') continue;
    } else {
      // A character is passed over whole, so that its continuation bytes stay; U+0080 to U+009F
      // is escaped. A byte that starts no character is escaped only when it is 80 to 9F, which a
      // terminal in 8-bit mode takes as a C1 control: every other invalid byte stays as it is.
      uint32_t cp = 0;
      if (decodeUtf8(text, i, cp, length)) {
        if (cp > 0x9f) {
          i += length - 1;
          continue;
        }
        code = cp;
      } else {
        length = 1;
        if (c > 0x9f) continue;
      }
    }
    out.append(text.substr(plain, i - plain));
    const char escaped[] = {'\\', 'x', hexDigits[code >> 4], hexDigits[code & 0xf]};
    out.append(escaped, sizeof escaped);
    i += length - 1;
    plain = i + 1;
  }
  out.append(text.substr(plain));
}

void appendConsoleText(std::string& out, std::string_view text) {
  if (stdoutIsTerminal()) {
    appendEscapedControls(out, text);
  } else {
    out.append(text);
  }
}

std::string consoleText(std::string_view text) {
  std::string shown;
  appendConsoleText(shown, text);
  return shown;
}

std::string errorConsoleText(std::string_view text) {
  if (!stderrIsTerminal()) return std::string(text);
  std::string shown;
  appendEscapedControls(shown, text);
  return shown;
}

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
  if (!flushBuffer() && code == 0) code = 1;
  std::exit(code);
}
