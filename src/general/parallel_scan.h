#pragma once
// Reading a timeline on every CPU the process may run on, with the results taken in file order.
//
// The file is cut into chunks of about `chunkSize` bytes. A chunk holds the lines (or rows) that
// begin among its bytes; its last one runs on past them to its end. Worker threads take the chunks
// in turn, each reading its chunk with positioned reads of the one shared descriptor and doing the
// work that needs nothing but the chunk's bytes (`process`); the calling thread takes the finished
// chunks strictly in file order and applies them to the command's state (`apply`). At most
// `chunksPerWorker` chunks per worker are in flight, so memory does not grow with the file. A small
// file, or a process allowed a single CPU, is read on the calling thread alone, chunk after chunk,
// with no thread started.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "general/file_descriptor.h"
#include "general/timeline.h"

struct ScanSettings {
  size_t chunkSize = 0;        // bytes of the file per chunk, at least
  size_t maxChunkCount = 0;    // larger chunks for a file that would have more; 0: no limit
  int64_t smallFileSize = 0;   // a smaller file is read on the calling thread alone
  size_t threadCount = 0;      // workers for a larger file; 0 or 1: the calling thread alone
  size_t chunksPerWorker = 0;  // chunks in flight per worker
  size_t lineLimit = maxLineLength;
};
// The settings of the product: one worker per CPU that the process may run on (at most 256). The
// test build makes a second executable whose settings cut every file into chunks of a few bytes.
ScanSettings defaultScanSettings();

// The timeline being read: one descriptor shared by the workers, and the size it had when opened.
struct ScanFile {
  FileDescriptor descriptor;
  std::string path;
  int64_t size = 0;
};
// "cannot open: <path>" [IOError] when the file cannot be opened.
ScanFile openScanFile(const std::string& path);

// The workers of a pass over the file: 0 when it runs on the calling thread alone.
size_t scanWorkerCount(const ScanFile& file, const ScanSettings& settings);
// The chunk size of a pass with workers over the file from offset `base` on, and the chunks: the
// bytes from there divided by the chunk size, rounded up.
size_t scanChunkSize(const ScanFile& file, const ScanSettings& settings, int64_t base = 0);
size_t scanChunkCount(const ScanFile& file, const ScanSettings& settings, int64_t base = 0);

// Runs `process` for every chunk on the workers and `apply` for every chunk on the calling thread,
// in chunk order, each once a chunk's `process` has ended. A chunk is processed only when fewer
// than `slotCount` earlier chunks wait to be applied; it is given the slot chunk % slotCount, which
// holds nothing of an unapplied chunk then. `process` must not throw: a failure is kept with the
// chunk and raised by `apply`. When `apply` throws, no further chunk is started, the running ones
// are waited for, and the error passes on. With no worker, each chunk is processed and applied in
// turn on the calling thread, in slot 0. The workers are tasks of the process's worker pool that
// run until the last chunk, so `apply` must not run a pipeline of its own: its tasks would wait
// behind them.
struct ChunkPipeline {
  size_t chunkCount = 0;
  size_t slotCount = 0;
  size_t workerCount = 0;
  std::function<void(size_t chunk, size_t slot, size_t worker)> process;
  std::function<void(size_t chunk, size_t slot)> apply;
};
void runChunkPipeline(const ChunkPipeline& pipeline);

// Where a chunk lies: its lines begin at offsets in [begin, end) of the file. With `lineStart`,
// `begin` is known to begin a line; otherwise the chunk's first line is the first that begins at
// or after `begin`, the byte before it being a line feed.
struct ChunkRange {
  int64_t begin = 0;
  int64_t end = 0;
  bool lineStart = true;
};
// The range of chunk `chunk` in a pass with workers from offset `base` (a line start) on; the last
// ends at the file's size.
ChunkRange parallelChunkRange(const ScanFile& file, const ScanSettings& settings, size_t chunk, int64_t base = 0);

// The bytes of one chunk, and a cursor over the lines that begin in it. The buffers are kept from
// one chunk to the next.
struct ChunkBytes {
  std::unique_ptr<char, LineReader::FreeBytes> buffer;
  size_t capacity = 0;     // padding not included
  int64_t fileOffset = 0;  // of the buffer's first byte
  size_t size = 0;         // bytes read into the buffer
  size_t next = 0;         // where the next line begins
  size_t firstLine = 0;    // where the chunk's first line begins
  size_t ownedEnd = 0;     // the chunk's lines begin before this index
  bool atEnd = false;      // the buffer ends where the file ends
  size_t readAhead = 0;    // bytes read past the chunk's range
  int64_t lineOffset = 0;  // the last line given: where it begins in the file
  size_t lineEnd = 0;      // and the bytes of its line end: 0, 1 (LF) or 2 (CR LF)
  // The last line, when it runs on past the bytes read: it is finished in a buffer of its own, so
  // that the lines before it stay where they are.
  std::unique_ptr<char, LineReader::FreeBytes> longLine;
  size_t longLineCapacity = 0;
  bool finished = false;     // the long line was the chunk's last
  int64_t resumeOffset = 0;  // after it: where the next line begins
  bool longLineAtEnd = false;
};
// Reads the chunk's bytes, and a few KiB more so that its last line usually ends among them.
// "cannot read: <path>: <reason>" [IOError] on a failed read.
void loadChunk(ChunkBytes& chunk, const ScanFile& file, ChunkRange range);
enum class ChunkLine { Line, End, TooLong };
// The chunk's next line without its line end, as LineReader gives it: a line ended by LF or CR LF
// comes without its ending, a last line without a line feed as it stands, nothing after a final
// line feed. TooLong for a line longer than `lineLimit` (the cursor then stops). The line is
// followed in memory by simdjson::SIMDJSON_PADDING readable bytes and stays valid until the chunk
// is loaded again. Raises [IOError] on a failed read.
ChunkLine nextChunkLine(ChunkBytes& chunk, const ScanFile& file, size_t lineLimit, std::string_view& line);
// Moves the cursor back to where loadChunk left it.
void rewindChunk(ChunkBytes& chunk);
// The lines that begin in the chunk's range, counted right after loadChunk.
uint32_t countChunkLines(const ChunkBytes& chunk);
// Once nextChunkLine gave End: whether the file holds no line after the chunk's, and else the
// offset where the next line begins (the next chunk of a pass on the calling thread alone).
bool chunkReachedFileEnd(const ChunkBytes& chunk);
int64_t nextChunkBegin(const ChunkBytes& chunk);

// Line feeds in the file plus one, counted on the workers when the file is large enough.
int64_t countLinesInFile(const ScanFile& file, const ScanSettings& settings);
