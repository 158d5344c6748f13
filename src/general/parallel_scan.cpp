#include "general/parallel_scan.h"

#include <fcntl.h>
#include <simdjson.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <vector>

#include "general/errors.h"
#include "general/worker_pool.h"

namespace {

constexpr size_t padding = simdjson::SIMDJSON_PADDING;
// Read past a chunk's end (up to the chunk's own size) so that its last line usually ends among the
// bytes read; a line that runs on further is read in blocks at least this large.
constexpr size_t lookahead = 16 << 10;
// The line count reads its ranges in blocks that stay in the CPU caches.
constexpr size_t countBlock = 64 << 10;

[[noreturn]] void raiseReadError(const ScanFile& file) {
  raiseError("cannot read: " + file.path + ": " + std::strerror(errno), "IOError");
}

// Reads up to `size` bytes at `offset`; fewer only at the end of the file. A file that ends before
// the size it had when it was opened has been cut short by another program meanwhile: what the
// run has read no longer fits together, so it ends with "cannot read: <path>: the file became
// shorter while it was read" [IOError] instead of reporting a partial result.
size_t readAt(const ScanFile& file, char* data, size_t size, int64_t offset) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(file.descriptor.fd, data + got, size - got, static_cast<off_t>(offset + got));
    if (n == 0) {
      if (offset + static_cast<int64_t>(got) < file.size) {
        raiseError("cannot read: " + file.path + ": the file became shorter while it was read", "IOError");
      }
      break;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      raiseReadError(file);
    }
    got += static_cast<size_t>(n);
  }
  return got;
}

// A buffer of `capacity` bytes followed by the parser's padding; its content is not kept.
void allocateBytes(std::unique_ptr<char, LineReader::FreeBytes>& buffer, size_t& held, size_t capacity) {
  buffer.reset();
  held = 0;
  buffer.reset(static_cast<char*>(std::malloc(capacity + padding)));
  if (!buffer) throw std::bad_alloc();
  held = capacity;
}

// Grows a buffer to `capacity` bytes (and the padding), keeping its content.
void growBytes(std::unique_ptr<char, LineReader::FreeBytes>& buffer, size_t& held, size_t capacity) {
  char* grown = static_cast<char*>(std::realloc(buffer.get(), capacity + padding));
  if (grown == nullptr) throw std::bad_alloc();
  (void)buffer.release();
  buffer.reset(grown);
  held = capacity;
}

// The line [begin, lineFeed) of `data` without a CR before the line feed.
size_t lineLength(const char* data, size_t begin, size_t lineFeed) {
  size_t length = lineFeed - begin;
  if (length > 0 && data[lineFeed - 1] == '\r') --length;
  return length;
}

int64_t countLineFeeds(const char* data, size_t size) {
  int64_t count = 0;
  const char* end = data + size;
  while ((data = static_cast<const char*>(std::memchr(data, '\n', static_cast<size_t>(end - data)))) != nullptr) {
    ++count;
    ++data;
  }
  return count;
}

// The chunk's last line, which runs on past the bytes read: its start is copied to the long-line
// buffer and the rest read behind it until its line feed or the end of the file.
ChunkLine finishLongLine(ChunkBytes& chunk, const ScanFile& file, size_t lineLimit, std::string_view& line) {
  size_t held = chunk.size - chunk.next;
  chunk.finished = true;
  if (held > lineLimit + 1) return ChunkLine::TooLong;
  const size_t wanted = std::min(std::max(2 * held, held + chunk.readAhead), lineLimit + 2);
  if (chunk.longLineCapacity < wanted) allocateBytes(chunk.longLine, chunk.longLineCapacity, wanted);
  char* data = chunk.longLine.get();
  std::memcpy(data, chunk.buffer.get() + chunk.next, held);
  const int64_t lineOffset = chunk.fileOffset + static_cast<int64_t>(chunk.next);
  for (;;) {
    // Unless a CR LF came next, the line is already too long.
    if (held > lineLimit + 1) return ChunkLine::TooLong;
    if (held == chunk.longLineCapacity) {
      growBytes(chunk.longLine, chunk.longLineCapacity, std::min(chunk.longLineCapacity * 2, lineLimit + 2));
      data = chunk.longLine.get();
    }
    const size_t n = readAt(file, data + held, chunk.longLineCapacity - held, lineOffset + static_cast<int64_t>(held));
    chunk.lineOffset = lineOffset;
    if (n == 0) {
      chunk.longLineAtEnd = true;
      if (held == 0) return ChunkLine::End;  // the file ends with the line feed before
      // A last line without a line feed.
      if (held > lineLimit) return ChunkLine::TooLong;
      line = std::string_view(data, held);
      chunk.lineEnd = 0;
      return ChunkLine::Line;
    }
    const auto* lineFeed = static_cast<const char*>(std::memchr(data + held, '\n', n));
    held += n;
    if (lineFeed != nullptr) {
      const auto at = static_cast<size_t>(lineFeed - data);
      const size_t length = lineLength(data, 0, at);
      if (length > lineLimit) return ChunkLine::TooLong;
      line = std::string_view(data, length);
      chunk.lineEnd = at + 1 - length;
      chunk.resumeOffset = lineOffset + static_cast<int64_t>(at) + 1;
      return ChunkLine::Line;
    }
  }
}

}  // namespace

ScanFile openScanFile(const std::string& path) {
  ScanFile file;
  file.descriptor = openFile(path, O_RDONLY);
  if (!isOpen(file.descriptor)) raiseError("cannot open: " + path, "IOError");
  file.path = path;
  struct stat st {};
  if (::fstat(file.descriptor.fd, &st) != 0) raiseReadError(file);
  file.size = st.st_size;
  posix_fadvise(file.descriptor.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return file;
}

size_t scanWorkerCount(const ScanFile& file, const ScanSettings& settings) {
  if (settings.threadCount <= 1 || file.size < settings.smallFileSize) return 0;
  return std::min(settings.threadCount, scanChunkCount(file, settings));
}

size_t scanChunkSize(const ScanFile& file, const ScanSettings& settings, int64_t base) {
  const auto size = static_cast<uint64_t>(std::max<int64_t>(file.size - base, 0));
  if (settings.maxChunkCount == 0) return settings.chunkSize;
  return std::max<size_t>(settings.chunkSize,
                          static_cast<size_t>((size + settings.maxChunkCount - 1) / settings.maxChunkCount));
}

size_t scanChunkCount(const ScanFile& file, const ScanSettings& settings, int64_t base) {
  const auto size = static_cast<uint64_t>(std::max<int64_t>(file.size - base, 0));
  const size_t chunkSize = scanChunkSize(file, settings, base);
  return static_cast<size_t>((size + chunkSize - 1) / chunkSize);
}

ChunkRange parallelChunkRange(const ScanFile& file, const ScanSettings& settings, size_t chunk, int64_t base) {
  const size_t chunkSize = scanChunkSize(file, settings, base);
  const int64_t begin = base + static_cast<int64_t>(chunk * chunkSize);
  return {begin, std::min(begin + static_cast<int64_t>(chunkSize), file.size), chunk == 0};
}

namespace {

struct PipelineState {
  std::mutex mutex;
  std::condition_variable chunkReady;    // the calling thread waits for the next chunk in order
  std::condition_variable slotFreed;     // workers wait for a free slot, or for the stop
  std::condition_variable workersEnded;  // the last worker task ended
  std::vector<bool> ready;               // per slot: its chunk has been processed
  size_t claimed = 0;                    // chunks handed to workers
  size_t applied = 0;                    // chunks applied
  size_t running = 0;                    // worker tasks spawned and not ended
  bool stopping = false;
};

void runWorker(const ChunkPipeline& pipeline, PipelineState& state, size_t worker) {
  std::unique_lock lock(state.mutex);
  for (;;) {
    state.slotFreed.wait(lock, [&] {
      return state.stopping || state.claimed >= pipeline.chunkCount ||
             state.claimed < state.applied + pipeline.slotCount;
    });
    if (state.stopping || state.claimed >= pipeline.chunkCount) break;
    const size_t chunk = state.claimed++;
    lock.unlock();
    pipeline.process(chunk, chunk % pipeline.slotCount, worker);
    lock.lock();
    state.ready[chunk % pipeline.slotCount] = true;
    if (chunk == state.applied) state.chunkReady.notify_one();
  }
  if (--state.running == 0) state.workersEnded.notify_all();
}

// Stops the workers and waits until every task has ended, however the pipeline ends, so that no
// task outlives what it refers to.
struct StopWorkers {
  PipelineState& state;
  ~StopWorkers() {
    std::unique_lock lock(state.mutex);
    state.stopping = true;
    state.slotFreed.notify_all();
    state.workersEnded.wait(lock, [&] { return state.running == 0; });
  }
};

}  // namespace

void runChunkPipeline(const ChunkPipeline& pipeline) {
  if (pipeline.workerCount == 0) {
    for (size_t chunk = 0; chunk < pipeline.chunkCount; ++chunk) {
      pipeline.process(chunk, 0, 0);
      pipeline.apply(chunk, 0);
    }
    return;
  }
  if (pipeline.chunkCount == 0) return;
  PipelineState state;
  state.ready.assign(pipeline.slotCount, false);
  WorkerPool& pool = workerPool();
  const StopWorkers stop{state};
  for (size_t worker = 0; worker < std::min(pipeline.workerCount, pipeline.chunkCount); ++worker) {
    {
      const std::lock_guard lock(state.mutex);
      ++state.running;
    }
    try {
      spawnTask(pool, [&pipeline, &state, worker] { runWorker(pipeline, state, worker); });
    } catch (...) {
      const std::lock_guard lock(state.mutex);
      --state.running;
      throw;
    }
  }
  for (size_t chunk = 0; chunk < pipeline.chunkCount; ++chunk) {
    const size_t slot = chunk % pipeline.slotCount;
    {
      std::unique_lock lock(state.mutex);
      state.chunkReady.wait(lock, [&] { return static_cast<bool>(state.ready[slot]); });
      state.ready[slot] = false;
    }
    pipeline.apply(chunk, slot);
    {
      const std::lock_guard lock(state.mutex);
      ++state.applied;
    }
    state.slotFreed.notify_one();
  }
}

void loadChunk(ChunkBytes& chunk, const ScanFile& file, ChunkRange range) {
  // Without a known line start, the byte before the range tells whether a line begins with it.
  const int64_t from = range.lineStart ? range.begin : range.begin - 1;
  const auto span = static_cast<size_t>(range.end - from);
  chunk.readAhead = std::min(lookahead, span);
  const size_t wanted = span + chunk.readAhead;
  // A buffer grown far beyond the usual size for one chunk is not held on to.
  if (chunk.capacity < wanted || chunk.capacity > 4 * wanted) allocateBytes(chunk.buffer, chunk.capacity, wanted);
  if (chunk.longLineCapacity > 4 * wanted) {
    chunk.longLine.reset();
    chunk.longLineCapacity = 0;
  }
  chunk.fileOffset = from;
  chunk.size = readAt(file, chunk.buffer.get(), wanted, from);
  chunk.atEnd = chunk.size < wanted;
  chunk.ownedEnd = span;
  chunk.next = 0;
  chunk.finished = false;
  chunk.longLineAtEnd = false;
  if (!range.lineStart) {
    const auto* lineFeed =
        static_cast<const char*>(std::memchr(chunk.buffer.get(), '\n', std::min(span - 1, chunk.size)));
    chunk.next = lineFeed != nullptr ? static_cast<size_t>(lineFeed - chunk.buffer.get()) + 1 : span;
  }
  chunk.firstLine = chunk.next;
}

void rewindChunk(ChunkBytes& chunk) {
  chunk.next = chunk.firstLine;
  chunk.finished = false;
  chunk.longLineAtEnd = false;
}

ChunkLine nextChunkLine(ChunkBytes& chunk, const ScanFile& file, size_t lineLimit, std::string_view& line) {
  if (chunk.finished || chunk.next >= chunk.ownedEnd || (chunk.atEnd && chunk.next >= chunk.size)) {
    return ChunkLine::End;
  }
  const char* data = chunk.buffer.get();
  const auto* lineFeed = static_cast<const char*>(std::memchr(data + chunk.next, '\n', chunk.size - chunk.next));
  if (lineFeed != nullptr) {
    const auto at = static_cast<size_t>(lineFeed - data);
    const size_t length = lineLength(data, chunk.next, at);
    if (length > lineLimit) {
      chunk.finished = true;
      return ChunkLine::TooLong;
    }
    line = std::string_view(data + chunk.next, length);
    chunk.lineOffset = chunk.fileOffset + static_cast<int64_t>(chunk.next);
    chunk.lineEnd = at + 1 - chunk.next - length;
    chunk.next = at + 1;
    return ChunkLine::Line;
  }
  if (!chunk.atEnd) return finishLongLine(chunk, file, lineLimit, line);
  // A last line without a line feed.
  const size_t length = chunk.size - chunk.next;
  if (length > lineLimit) {
    chunk.finished = true;
    return ChunkLine::TooLong;
  }
  line = std::string_view(data + chunk.next, length);
  chunk.lineOffset = chunk.fileOffset + static_cast<int64_t>(chunk.next);
  chunk.lineEnd = 0;
  chunk.next = chunk.size;
  return ChunkLine::Line;
}

uint32_t countChunkLines(const ChunkBytes& chunk) {
  if (chunk.next >= chunk.ownedEnd || chunk.next >= chunk.size) return 0;
  // The first line, and one after every line feed before the range's last byte.
  const char* data = chunk.buffer.get();
  return 1 + static_cast<uint32_t>(
                 countLineFeeds(data + chunk.next, std::min(chunk.ownedEnd, chunk.size) - 1 - chunk.next));
}

bool chunkReachedFileEnd(const ChunkBytes& chunk) {
  if (chunk.finished) return chunk.longLineAtEnd;
  return chunk.atEnd && chunk.next >= chunk.size;
}

int64_t nextChunkBegin(const ChunkBytes& chunk) {
  return chunk.finished ? chunk.resumeOffset : chunk.fileOffset + static_cast<int64_t>(chunk.next);
}

namespace {

// The line feeds from `offset` on, read in blocks into `buffer`: up to `end`, or to the end of the
// file when `end` is negative.
int64_t countLineFeedsFrom(const ScanFile& file, std::vector<char>& buffer, int64_t offset, int64_t end) {
  int64_t count = 0;
  while (end < 0 || offset < end) {
    const size_t wanted = end < 0 ? buffer.size() : std::min<size_t>(buffer.size(), static_cast<size_t>(end - offset));
    const size_t n = readAt(file, buffer.data(), wanted, offset);
    count += countLineFeeds(buffer.data(), n);
    offset += static_cast<int64_t>(n);
    if (n < wanted) break;
  }
  return count;
}

}  // namespace

int64_t countLinesInFile(const ScanFile& file, const ScanSettings& settings) {
  const size_t workers = scanWorkerCount(file, settings);
  if (workers == 0) {
    std::vector<char> buffer(countBlock);
    return countLineFeedsFrom(file, buffer, 0, -1) + 1;
  }
  struct Range {
    int64_t lineFeeds = 0;
    std::exception_ptr failure;
  };
  std::vector<Range> ranges(workers * settings.chunksPerWorker);
  std::vector<std::vector<char>> buffers(workers, std::vector<char>(std::min(countBlock, scanChunkSize(file, settings))));
  int64_t lineFeeds = 0;
  runChunkPipeline({scanChunkCount(file, settings), ranges.size(), workers,
                    [&](size_t chunk, size_t slot, size_t worker) {
                      Range& range = ranges[slot];
                      range.failure = nullptr;
                      try {
                        const ChunkRange bytes = parallelChunkRange(file, settings, chunk);
                        range.lineFeeds = countLineFeedsFrom(file, buffers[worker], bytes.begin, bytes.end);
                      } catch (...) {
                        range.failure = std::current_exception();
                      }
                    },
                    [&](size_t, size_t slot) {
                      if (ranges[slot].failure) std::rethrow_exception(ranges[slot].failure);
                      lineFeeds += ranges[slot].lineFeeds;
                    }});
  return lineFeeds + 1;
}
