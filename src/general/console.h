#pragma once
// Console output: standard output is written through one buffer; anything written to
// standard error flushes standard output first, so merged captures keep the program's order.
// Colours are ANSI codes, written only when standard output is a terminal.
//
// Standard output that can no longer be written ends the run with exit code 1: quietly when its
// reader is gone or it was closed when the run started, with "cannot write: standard output"
// [IOError] on standard error for any other failure (a full disk, the file-size limit, an I/O
// error), raised by the write that failed, or written by the exit or the next line to standard
// error when that write could not raise it.
#include <string>
#include <string_view>

// Thrown when standard output can no longer be written and the run ends quietly.
struct StdoutClosed {};

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no file of the run
// takes its number and gets the console's text; a standard output closed here stays closed for the
// console. Called first thing in main, before anything is opened; allocates nothing.
void openClosedStandardDescriptors();

// Reserves the buffer of standard output, so that the lines written at the start need no memory
// of their own; raises std::bad_alloc when it cannot be had. Nothing else in the console needs it
// first: writeErr of a text that is given allocates nothing, whenever it is called.
void reserveConsole();

void writeOut(std::string_view text);
void echo(std::string_view text);  // text and a line feed
void writeErr(std::string_view text);
void flushOut();
// As flushOut, for a clean-up that may not raise: a failure is reported later, by the next write
// to standard output or standard error, or by the exit.
void flushOutInCleanUp();

enum class ConsoleColor { Red, Green, Yellow, Cyan };
void setConsoleColor(ConsoleColor color);  // nothing unless stdout is a terminal
void resetConsoleColor();

bool stdoutIsTerminal();
bool stderrIsTerminal();

// Text taken from the input (a timeline, a list file, a directory listing) as the console shows
// it. On a terminal every control character but TAB (C0, DEL, and U+0080 to U+009F as UTF-8) is
// written as "\x" and its code in two lower-case hex digits, so that a record can neither move
// the cursor nor recolour the screen nor set the window title; so is a byte 80 to 9F that is part
// of no UTF-8 character, which a terminal in 8-bit mode takes as a C1 control. Other bytes of
// invalid UTF-8 stay as they are. Elsewhere the text keeps its bytes.
std::string consoleText(std::string_view text);
void appendConsoleText(std::string& out, std::string_view text);
// The same by whether standard error is a terminal, for text that goes there.
std::string errorConsoleText(std::string_view text);
// The escaped form, whatever the output is: "\x1b" for ESC, "\x9b" for U+009B (C2 9B) and for
// a lone byte 9B.
void appendEscapedControls(std::string& out, std::string_view text);
// Width of the first of fds 0, 1, 2 that reports a non-zero window width; 80 otherwise.
int terminalWidth();

// Flushes standard output and ends the process. A failed flush of standard output
// (for example a closed pipe) turns exit code 0 into 1.
[[noreturn]] void exitProcess(int code);
