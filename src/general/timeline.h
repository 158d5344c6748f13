#pragma once
// Timeline files: existence, line counting, the JSONL check and the buffered line reader.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "general/file_descriptor.h"

// True when the path names an existing regular file (following links).
bool fileExists(const std::string& path);
bool directoryExists(const std::string& path);
// True when both paths exist and name one file (same device and inode, following links).
bool sameFile(const std::string& first, const std::string& second);

// Number of line-feed bytes plus one, counted on every CPU the process may run on when the file is
// large enough. "cannot open: <path>" [IOError].
int64_t countLinesInTimeline(const std::string& path);

// True when the file opens and its first line is one JSON value; otherwise prints why. Reads no
// more than the first line, and of that no more than maxLineLength bytes and a line end.
bool isJsonConvertible(const std::string& path);

// The longest line the reader yields, without its line end: a longer line ends the run with
// "line <number> of <path> is longer than <limit> bytes" [LineTooLongError], so that a file without
// line feeds cannot make the reader hold gigabytes.
inline constexpr size_t maxLineLength = 256u << 20;
// Raises that report for line `lineNumber` (counted from 1) of a reader limited to `lineLimit`.
[[noreturn]] void raiseLineTooLong(const std::string& path, int64_t lineNumber, size_t lineLimit);

// The end of a timeline: its last line as nextLine yields it, and whether a line feed ends the file
// (the line count is then one more than the number of lines read). A last line longer than
// maxLineLength is not read (lastLine stays empty): the reading pass refuses it anyway.
struct TimelineTail {
  std::string lastLine;
  bool endsWithLineFeed = false;
};
// Reads the file backwards from its end; "cannot open: <path>" [IOError].
TimelineTail readTimelineTail(const std::string& path);

// Reads a file line by line through one buffer: a line ended by LF or CR LF comes without its
// ending; a last line without a line feed comes as it stands (a final CR included); empty lines
// are yielded, nothing after a final line feed. Every yielded line is followed in memory by at
// least simdjson::SIMDJSON_PADDING readable bytes, so it can be parsed in place.
struct LineReader {
  // Bytes from malloc: a long line grows the buffer with realloc, which moves large blocks by
  // remapping their pages instead of copying and zeroing them.
  struct FreeBytes {
    void operator()(char* bytes) const { std::free(bytes); }
  };
  FileDescriptor descriptor;
  std::string path;
  std::unique_ptr<char, FreeBytes> buffer;
  size_t bufferSize = 0;  // padding included
  size_t start = 0;  // first byte of the unread data
  size_t end = 0;    // one past the last byte read
  bool eof = false;
  int64_t lineNumber = 0;  // lines yielded so far
  size_t lineLimit = maxLineLength;
  size_t lastLineEnd = 0;  // bytes of the line end taken off the last line: 0, 1 (LF) or 2 (CR LF)
};
// Opens a timeline; "cannot open: <path>" [IOError] on failure. `lineLimit` is maxLineLength but
// in the reader's own tests.
void openLineReader(LineReader& reader, const std::string& path, size_t lineLimit = maxLineLength);
// Next line; false at the end. The view stays valid until the next call.
bool nextLine(LineReader& reader, std::string_view& line);
void closeLineReader(LineReader& reader);
