#include "general/timeline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "general/console.h"
#include "general/errors.h"
#include "general/json.h"

namespace {

constexpr size_t readBlock = 1 << 20;
constexpr size_t padding = simdjson::SIMDJSON_PADDING;
// Counting only looks at bytes; a block that stays in the CPU caches is fastest.
constexpr size_t countBlock = 1 << 16;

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
  return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

int64_t countLinesInTimeline(const std::string& path) {
  const FileDescriptor file = openForReading(path);
  if (!isOpen(file)) raiseError("cannot open: " + path, "IOError");
  std::vector<char> buffer(countBlock);
  int64_t count = 0;
  for (;;) {
    ssize_t n = readSome(file.fd, buffer.data(), buffer.size(), path);
    if (n == 0) break;
    const char* p = buffer.data();
    const char* end = p + n;
    while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr) {
      ++count;
      ++p;
    }
  }
  return count + 1;
}

namespace {

bool tryOpenLineReader(LineReader& reader, const std::string& path) {
  reader.descriptor = openForReading(path);
  if (!isOpen(reader.descriptor)) return false;
  reader.path = path;
  reader.buffer.assign(readBlock + padding, '\0');
  reader.start = reader.end = 0;
  reader.eof = false;
  return true;
}

}  // namespace

void openLineReader(LineReader& reader, const std::string& path) {
  if (!tryOpenLineReader(reader, path)) raiseError("cannot open: " + path, "IOError");
}

void closeLineReader(LineReader& reader) { closeFile(reader.descriptor); }

bool nextLine(LineReader& reader, std::string_view& line) {
  size_t scanFrom = reader.start;
  for (;;) {
    char* base = reader.buffer.data();
    if (scanFrom < reader.end) {
      auto* nl = static_cast<char*>(std::memchr(base + scanFrom, '\n', reader.end - scanFrom));
      if (nl != nullptr) {
        size_t lineEnd = static_cast<size_t>(nl - base);
        size_t len = lineEnd - reader.start;
        if (len > 0 && base[lineEnd - 1] == '\r') --len;
        line = std::string_view(base + reader.start, len);
        reader.start = lineEnd + 1;
        return true;
      }
    }
    if (reader.eof || !isOpen(reader.descriptor)) {
      if (reader.start >= reader.end) return false;
      // A last line without a line feed.
      line = std::string_view(base + reader.start, reader.end - reader.start);
      reader.start = reader.end;
      return true;
    }
    // Keep the unfinished line at the front and read more behind it.
    size_t pending = reader.end - reader.start;
    if (reader.start > 0) {
      std::memmove(base, base + reader.start, pending);
      reader.start = 0;
      reader.end = pending;
    }
    size_t capacity = reader.buffer.size() - padding;
    if (reader.end == capacity) {
      // A line longer than the buffer: grow it.
      reader.buffer.resize(capacity * 2 + padding);
      capacity = reader.buffer.size() - padding;
      base = reader.buffer.data();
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
  if (!tryOpenLineReader(reader, path)) {
    echo("Failed to open '" + path + "'. Please specify a valid file path.\r\n");
    return false;
  }
  std::string_view first;
  bool ok = false;
  if (nextLine(reader, first)) {
    JsonLineParser parser;
    try {
      parseJsonLine(parser, 1, first);
      ok = true;
    } catch (const UnhandledError& e) {
      if (e.kind != "JsonParsingError") throw;
    }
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
