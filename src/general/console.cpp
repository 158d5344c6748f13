#include "general/console.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "general/errors.h"
#include "general/file_descriptor.h"
#include "general/signals.h"
#include "general/utf8.h"

namespace {

// Standard output was closed when the run started: /dev/null has its number since.
bool stdoutClosedAtStart = false;

constexpr std::string_view stdoutFailure = "cannot write: standard output";
constexpr std::string_view stdoutFailureReport =
    "Error: unhandled exception: cannot write: standard output [IOError]\n";

// Made on the first use of the console. It allocates nothing, so that a report on standard error
// can always be written: the buffer is reserved by reserveConsole, at start.
struct OutState {
  std::string buffer;
  bool terminal = false;
  bool broken = false;    // a write to standard output failed
  bool quiet = false;     // ... as its reader is gone, or it was closed at start
  bool reported = false;  // ... and the failure was raised or written to standard error
  OutState() {
    terminal = isatty(1) == 1;
    // The handler of Ctrl-C writes out what is buffered.
    shareConsoleBuffer(&buffer, &broken);
  }
};

OutState& out() {
  static OutState state;
  return state;
}

// Writes bytes to standard output unless it failed before; false when it can no longer be written.
bool writeToStdout(OutState& s, std::string_view bytes) {
  if (!s.broken) {
    if (stdoutClosedAtStart) {
      // Its first write fails as a write to a closed descriptor would.
      s.broken = s.quiet = true;
    } else if (!writeAll(1, bytes.data(), bytes.size())) {
      s.broken = true;
      s.quiet = errno == EPIPE;
    }
  }
  return !s.broken;
}

// Returns false when standard output can no longer be written.
bool flushBuffer() {
  OutState& s = out();
  const ConsoleBufferBusy busy;
  if (s.buffer.empty()) return !s.broken;
  writeToStdout(s, s.buffer);
  s.buffer.clear();
  return !s.broken;
}

// Ends the run when standard output can no longer be written: quietly, or with the failure,
// raised once.
[[noreturn]] void raiseStdoutFailure() {
  OutState& s = out();
  if (s.quiet || s.reported) throw StdoutClosed{};
  s.reported = true;
  raiseError(std::string(stdoutFailure), "IOError");
}

// Writes the failure of standard output to standard error where it could not be raised, once.
void reportStdoutFailure() {
  OutState& s = out();
  if (!s.broken || s.quiet || s.reported) return;
  s.reported = true;
  writeAll(2, stdoutFailureReport.data(), stdoutFailureReport.size());
}

}  // namespace

void openClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    if (fd == 1) stdoutClosedAtStart = true;
    // Close-on-exec tells it from a descriptor that the run was given. The lower numbers are
    // open, so the open takes this one; without /dev/null, a descriptor that no write can use.
    int opened = ::open("/dev/null", (fd == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
    if (opened < 0) opened = ::open("/", O_PATH | O_CLOEXEC);
    if (opened > fd) {
      ::dup3(opened, fd, O_CLOEXEC);
      ::close(opened);
    }
  }
}

void reserveConsole() {
  OutState& s = out();
  const ConsoleBufferBusy busy;
  s.buffer.reserve(1 << 16);
}

namespace {

// Adds text to the buffer without letting it grow past what was reserved, so that no line of the run
// needs memory of its own (the last ones among them, printed once the output files are in place):
// text that does not fit is preceded by what is buffered, and text larger than the buffer goes to
// standard output directly.
void buffer(OutState& s, std::string_view text) {
  if (text.size() > s.buffer.capacity() - s.buffer.size()) {
    if (!flushBuffer()) raiseStdoutFailure();
    if (text.size() > s.buffer.capacity()) {
      if (!writeToStdout(s, text)) raiseStdoutFailure();
      return;
    }
  }
  const ConsoleBufferBusy busy;
  s.buffer.append(text);
}

}  // namespace

void writeOut(std::string_view text) {
  OutState& s = out();
  buffer(s, text);
  // On a terminal the output is line-buffered; elsewhere it is written in large blocks.
  if (s.buffer.size() >= (1 << 16) || (s.terminal && text.find('\n') != std::string_view::npos)) {
    if (!flushBuffer()) raiseStdoutFailure();
  }
}

void echo(std::string_view text) {
  OutState& s = out();
  buffer(s, text);
  buffer(s, "\n");
  if (s.buffer.size() >= (1 << 16) || s.terminal) {
    if (!flushBuffer()) raiseStdoutFailure();
  }
}

void flushOut() {
  if (!flushBuffer()) raiseStdoutFailure();
}

void flushOutInCleanUp() { flushBuffer(); }

// Allocates nothing: the report of a failed allocation is written with it.
void writeErr(std::string_view text) {
  flushBuffer();
  reportStdoutFailure();
  writeAll(2, text.data(), text.size());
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
  if (!flushBuffer()) {
    reportStdoutFailure();
    code = 1;
  }
  std::exit(code);
}
