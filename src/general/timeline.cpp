#include "general/timeline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "general/console.h"
#include "general/errors.h"
#include "general/json.h"
#include "general/parallel_scan.h"

namespace {

constexpr size_t readBlock = 1 << 20;
constexpr size_t padding = simdjson::SIMDJSON_PADDING;
// The parser takes every line the reader yields: its refusal of a text too large for it, which
// reads as not JSON, never meets a line.
static_assert(maxLineLength <= simdjson::SIMDJSON_MAXSIZE_BYTES);
// The last line is looked for backwards in blocks of this size.
constexpr size_t tailBlock = 1 << 16;

FileDescriptor openForReading(const std::string& path) {
  FileDescriptor file = openFile(path, O_RDONLY);
  if (isOpen(file)) posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return file;
}

ssize_t readSome(int fd, char* data, size_t size, const std::string& path) {
  for (;;) {
    ssize_t n = ::read(fd, data, size);
    if (n >= 0) return n;
    if (errno != EINTR) raiseError("cannot read: " + path + ": " + std::strerror(errno), "IOError");
  }
}

}  // namespace

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool directoryExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool sameFile(const std::string& first, const std::string& second) {
  struct stat a {};
  struct stat b {};
  // Callers pass the output second, and an output that does not exist yet is the usual case: one
  // stat settles it (extract-scriptblocks checks every script file it writes).
  return ::stat(second.c_str(), &b) == 0 && ::stat(first.c_str(), &a) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

int64_t countLinesInTimeline(const std::string& path) {
  return countLinesInFile(openScanFile(path), defaultScanSettings());
}

void raiseLineTooLong(const std::string& path, int64_t lineNumber, size_t lineLimit) {
  raiseError("line " + std::to_string(lineNumber) + " of " + path + " is longer than " + std::to_string(lineLimit) +
                 " bytes",
             "LineTooLongError");
}

TimelineTail readTimelineTail(const std::string& path) {
  const FileDescriptor file = openFile(path, O_RDONLY);
  if (!isOpen(file)) raiseError("cannot open: " + path, "IOError");
  auto failed = [&] { raiseError("cannot read: " + path + ": " + std::strerror(errno), "IOError"); };
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) failed();
  // Reads the bytes [offset, offset + size) into `out`; fewer when the file has shrunk since fstat.
  auto readAt = [&](off_t offset, size_t size, char* out) {
    if (::lseek(file.fd, offset, SEEK_SET) < 0) failed();
    size_t got = 0;
    while (got < size) {
      ssize_t n = readSome(file.fd, out + got, size - got, path);
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    return got;
  };
  TimelineTail tail;
  off_t end = st.st_size;
  char last = 0;
  if (end > 0 && readAt(end - 1, 1, &last) == 1 && last == '\n') {
    tail.endsWithLineFeed = true;
    --end;
  }
  // Find the line feed before the last line, then read the line in one go; a line too long for the
  // line reader is not looked for further.
  std::vector<char> block(tailBlock);
  off_t lineStart = -1;
  off_t blockEnd = end;
  while (lineStart < 0 && blockEnd > 0 && end - blockEnd <= static_cast<off_t>(maxLineLength)) {
    size_t size = static_cast<size_t>(std::min<off_t>(blockEnd, static_cast<off_t>(block.size())));
    off_t blockStart = blockEnd - static_cast<off_t>(size);
    size = readAt(blockStart, size, block.data());
    if (auto* nl = static_cast<const char*>(::memrchr(block.data(), '\n', size))) {
      lineStart = blockStart + (nl - block.data()) + 1;
    }
    blockEnd = blockStart;
  }
  if (lineStart < 0 && blockEnd == 0) lineStart = 0;
  if (lineStart < 0 || end - lineStart > static_cast<off_t>(maxLineLength)) return tail;
  tail.lastLine.resize(static_cast<size_t>(end - lineStart));
  tail.lastLine.resize(readAt(lineStart, tail.lastLine.size(), tail.lastLine.data()));
  // nextLine drops a CR before a line feed, not at the very end of the file.
  if (tail.endsWithLineFeed && !tail.lastLine.empty() && tail.lastLine.back() == '\r') tail.lastLine.pop_back();
  return tail;
}

namespace {

// Gives the reader's buffer `size` bytes, keeping its content; new bytes are not initialised.
void growBuffer(LineReader& reader, size_t size) {
  char* grown = static_cast<char*>(std::realloc(reader.buffer.get(), size));
  if (grown == nullptr) throw std::bad_alloc();
  (void)reader.buffer.release();
  reader.buffer.reset(grown);
  reader.bufferSize = size;
}

bool tryOpenLineReader(LineReader& reader, const std::string& path, size_t lineLimit) {
  reader.descriptor = openForReading(path);
  if (!isOpen(reader.descriptor)) return false;
  reader.path = path;
  // A reopened reader keeps the buffer it has.
  if (reader.bufferSize < readBlock + padding) growBuffer(reader, readBlock + padding);
  reader.start = reader.end = 0;
  reader.eof = false;
  reader.lineNumber = 0;
  reader.lineLimit = lineLimit;
  return true;
}

[[noreturn]] void raiseLineTooLong(const LineReader& reader) {
  ::raiseLineTooLong(reader.path, reader.lineNumber + 1, reader.lineLimit);
}

// Yields the bytes from the reader's start, `length` of them, as the next line.
void yieldLine(LineReader& reader, size_t length, std::string_view& line) {
  if (length > reader.lineLimit) raiseLineTooLong(reader);
  line = std::string_view(reader.buffer.get() + reader.start, length);
  ++reader.lineNumber;
}

}  // namespace

void openLineReader(LineReader& reader, const std::string& path, size_t lineLimit) {
  if (!tryOpenLineReader(reader, path, lineLimit)) raiseError("cannot open: " + path, "IOError");
}

void closeLineReader(LineReader& reader) { closeFile(reader.descriptor); }

bool nextLine(LineReader& reader, std::string_view& line) {
  size_t scanFrom = reader.start;
  for (;;) {
    char* base = reader.buffer.get();
    if (scanFrom < reader.end) {
      auto* nl = static_cast<char*>(std::memchr(base + scanFrom, '\n', reader.end - scanFrom));
      if (nl != nullptr) {
        size_t lineEnd = static_cast<size_t>(nl - base);
        size_t len = lineEnd - reader.start;
        if (len > 0 && base[lineEnd - 1] == '\r') --len;
        yieldLine(reader, len, line);
        reader.lastLineEnd = lineEnd + 1 - reader.start - len;
        reader.start = lineEnd + 1;
        return true;
      }
    }
    if (reader.eof || !isOpen(reader.descriptor)) {
      if (reader.start >= reader.end) return false;
      // A last line without a line feed.
      yieldLine(reader, reader.end - reader.start, line);
      reader.lastLineEnd = 0;
      reader.start = reader.end;
      return true;
    }
    // Keep the unfinished line at the front and read more behind it, unless it is already too
    // long even if a CR LF came next.
    size_t pending = reader.end - reader.start;
    if (pending > reader.lineLimit + 1) raiseLineTooLong(reader);
    if (reader.start > 0) {
      std::memmove(base, base + reader.start, pending);
      reader.start = 0;
      reader.end = pending;
    }
    size_t capacity = reader.bufferSize - padding;
    if (reader.end == capacity) {
      // A line longer than the buffer: grow it, up to what the longest line and its CR LF need.
      growBuffer(reader, std::min(capacity * 2, reader.lineLimit + 2) + padding);
      capacity = reader.bufferSize - padding;
      base = reader.buffer.get();
    }
    scanFrom = reader.end;
    ssize_t n = readSome(reader.descriptor.fd, base + reader.end, capacity - reader.end, reader.path);
    if (n == 0) {
      reader.eof = true;
    } else {
      reader.end += static_cast<size_t>(n);
    }
  }
}

bool isJsonConvertible(const std::string& path) {
  LineReader reader;
  if (!tryOpenLineReader(reader, path, maxLineLength)) {
    echo("Failed to open '" + path + "'. Please specify a valid file path.\r\n");
    return false;
  }
  bool ok = false;
  try {
    std::string_view first;
    if (nextLine(reader, first)) {
      JsonLineParser parser;
      parseJsonLine(parser, 1, first);
      ok = true;
    }
  } catch (const UnhandledError& e) {
    // The first line is not JSON, or too long to be a record.
    if (e.kind != "JsonParsingError" && e.kind != "LineTooLongError") throw;
  }
  closeLineReader(reader);
  if (!ok) {
    echo("Failed to open '" + path + "' because it is not in JSONL format.");
    echo("Please specify a JSONL-formatted file that has been created with the Dornavel json-timeline command and "
         "-L or --JSONL-output option.");
    echo("");
  }
  return ok;
}
