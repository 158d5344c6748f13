// The reading pass's chunked line cursor against the line reader: the input, less its first two
// bytes, is written to a memory file and read both ways, in chunks of 1 to 64 bytes (byte 0), with
// a line limit of 1 to 256 bytes (byte 1), the chunks cut as the workers cut them or following one
// another as on the calling thread alone (byte 0's high bit). Both must give the same lines and
// refuse the same line as too long, and every line must be followed by the padding the JSON parser
// may read.
#include <simdjson.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "general/errors.h"
#include "general/parallel_scan.h"
#include "general/timeline.h"

namespace {

struct ReadLines {
  std::vector<std::string> lines;
  bool refused = false;  // a line too long ended the reading
};

ReadLines lineReaderLines(const std::string& path, size_t limit) {
  ReadLines read;
  static LineReader reader;
  openLineReader(reader, path, limit);
  try {
    std::string_view line;
    while (nextLine(reader, line)) read.lines.emplace_back(line);
  } catch (const UnhandledError& error) {
    if (error.kind != "LineTooLongError") std::abort();
    read.refused = true;
  }
  return read;
}

// Adds the lines of a loaded chunk; false once a line is too long.
bool takeChunkLines(ChunkBytes& chunk, const ScanFile& file, size_t limit, ReadLines& read) {
  std::string_view line;
  ChunkLine got;
  while ((got = nextChunkLine(chunk, file, limit, line)) == ChunkLine::Line) {
    const volatile char last = line.data()[line.size() + simdjson::SIMDJSON_PADDING - 1];
    (void)last;
    read.lines.emplace_back(line);
  }
  read.refused = got == ChunkLine::TooLong;
  return !read.refused;
}

ReadLines chunkLines(const std::string& path, size_t chunkSize, size_t limit, bool successive) {
  ScanSettings settings;
  settings.chunkSize = chunkSize;
  settings.threadCount = 2;
  settings.chunksPerWorker = 2;
  settings.lineLimit = limit;
  const ScanFile file = openScanFile(path);
  ReadLines read;
  ChunkBytes chunk;
  if (!successive) {
    for (size_t k = 0; k < scanChunkCount(file, settings); ++k) {
      loadChunk(chunk, file, parallelChunkRange(file, settings, k));
      if (!takeChunkLines(chunk, file, limit, read)) break;
    }
    return read;
  }
  ChunkRange range{0, static_cast<int64_t>(chunkSize), true};
  for (;;) {
    loadChunk(chunk, file, range);
    if (!takeChunkLines(chunk, file, limit, read) || chunkReachedFileEnd(chunk)) break;
    range.begin = nextChunkBegin(chunk);
    range.end = range.begin + static_cast<int64_t>(chunkSize);
  }
  return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const int fd = memfd_create("timeline", 0);
  if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data + 2, size - 2, 0) != static_cast<ssize_t>(size - 2)) {
    std::abort();
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const size_t chunkSize = 1 + data[0] % 64;
  const size_t limit = 1 + data[1];
  const ReadLines expected = lineReaderLines(path, limit);
  const ReadLines got = chunkLines(path, chunkSize, limit, (data[0] & 0x80) != 0);
  if (got.lines != expected.lines || got.refused != expected.refused) std::abort();
  return 0;
}
