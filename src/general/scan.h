#pragma once
// The reading pass of a timeline command, in two steps that the command states:
// - the read step, `read(JsonNode record, LineOutput<Result>& out)`, runs on a worker thread for
//   each line that parses: the selection and the member reads, which need nothing but the record.
//   It hands what the apply step needs to `emitResult` (none, one or several results per line).
//   A result may view the line's bytes (`out.line`) or texts kept with `keepText`, never the
//   record's own texts, which live in a parser that the next line reuses. An error it raises ends
//   the run at that line, and a line that raises gives no result. It must leave shared state alone.
// - the apply step, `apply(const Result& result)` or `apply(const Result& result, int64_t
//   lineNumber)`, runs on the calling thread for every result strictly in file order: counts,
//   tables, rows, files and console lines. What it keeps of a result it must copy.
// A command whose per-line work is all ordered keeps the read step to copying what it reads.
//
// The run is the one-thread pass's: the same results applied in the same order, and the first
// failing line ends it with the same report once the results of the lines before it are applied.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "general/errors.h"
#include "general/json.h"
#include "general/parallel_scan.h"
#include "general/progress.h"
#include "general/string_table.h"
#include "general/timeline.h"

// What the reading pass does with a line that is not JSON: end the run with the parsing report,
// or pass over it without a word.
enum class BadLine { EndsRun, Skipped };

// The first line of a chunk that ends the run, and what ends it.
struct LineFault {
  enum class Kind : uint8_t {
    None,
    NotJson,    // `text` is the line
    TooLong,    // longer than the line limit
    CsvError,   // a CSV fault at `column`, `message` saying what
    LineError,  // the read step raised `error`
    ReadError,  // reading the file raised `error`
  };
  Kind kind = Kind::None;
  int64_t lineIndex = 0;  // counted from the chunk's first line (0)
  std::string_view text;
  size_t column = 0;
  std::string message;
  std::exception_ptr error;
};

template <typename Result>
struct ScanEntry {
  uint32_t lineIndex;  // counted from the chunk's first line (0)
  Result result;
};

// What the read step gave for the lines of one chunk, on its way from a worker to the apply step,
// and the first fault.
template <typename Result>
struct ScanResults {
  std::vector<ScanEntry<Result>> entries;
  TextArena texts;      // kept texts, cleared for each chunk
  std::string scratch;  // the read step's own, kept with its capacity from line to line
  LineFault fault;
};

template <typename Result>
void clearResults(ScanResults<Result>& results) {
  results.entries.clear();
  clearArena(results.texts);
  results.fault = {};
}

// One chunk of JSON lines. Aligned to a cache line, so that workers filling neighbouring chunks
// do not share one.
template <typename Result>
struct alignas(64) ChunkResults {
  ChunkBytes bytes;
  ScanResults<Result> results;
  uint32_t lineCount = 0;
};

// What the read step of one line gets: the line's bytes and where its results go.
template <typename Result>
struct LineOutput {
  ScanResults<Result>& results;
  uint32_t lineIndex = 0;
  std::string_view line;  // without its line end; valid until the chunk has been applied
};

template <typename Result>
void emitResult(LineOutput<Result>& out, const Result& result) {
  out.results.entries.push_back({out.lineIndex, result});
}

// A copy of `text` that lives until the chunk has been applied.
template <typename Result>
std::string_view keepText(LineOutput<Result>& out, std::string_view text) {
  return storeInArena(out.results.texts, text);
}

// A string that the read step may use as it likes while it reads a line (to build a text before
// keeping it), so that building texts needs no allocation per line.
template <typename Result>
std::string& scratchText(LineOutput<Result>& out) {
  return out.results.scratch;
}

// Runs the read step on one line; a line that raises gives no result and becomes the fault.
template <typename Result, typename Read, typename Input>
bool readLine(const Read& read, const Input& input, LineOutput<Result>& out) {
  std::vector<ScanEntry<Result>>& entries = out.results.entries;
  const size_t emitted = entries.size();
  try {
    read(input, out);
    return true;
  } catch (...) {
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(emitted), entries.end());
    out.results.fault = {LineFault::Kind::LineError, out.lineIndex, {}, 0, {}, std::current_exception()};
    return false;
  }
}

// Reads the lines of one chunk and runs the read step on each; never throws (a failure becomes the
// chunk's fault).
template <typename Result, typename Read>
void readJsonChunk(ChunkResults<Result>& chunk, JsonLineParser& parser, const ScanFile& file, ChunkRange range,
                   const Read& read, BadLine badLine, size_t lineLimit) noexcept {
  using Kind = LineFault::Kind;
  ScanResults<Result>& results = chunk.results;
  clearResults(results);
  chunk.lineCount = 0;
  try {
    loadChunk(chunk.bytes, file, range);
    LineOutput<Result> out{results, 0, {}};
    std::string_view line;
    for (;;) {
      const ChunkLine got = nextChunkLine(chunk.bytes, file, lineLimit, line);
      if (got == ChunkLine::End) return;
      if (got == ChunkLine::TooLong) {
        results.fault = {Kind::TooLong, chunk.lineCount, {}, 0, {}, nullptr};
        return;
      }
      const uint32_t index = chunk.lineCount++;
      JsonNode record;
      if (!tryParseJsonLine(parser, line, record)) {
        if (badLine == BadLine::Skipped) continue;
        results.fault = {Kind::NotJson, index, line, 0, {}, nullptr};
        return;
      }
      out.lineIndex = index;
      out.line = line;
      if (!readLine(read, record, out)) return;
    }
  } catch (...) {
    results.fault = {Kind::ReadError, chunk.lineCount, {}, 0, {}, std::current_exception()};
  }
}

// The apply step's side of the pass: the lines applied so far and the progress bar, if any.
struct AppliedLines {
  int64_t count = 0;
  ProgressBar* bar = nullptr;
};

// Moves the bar to `lines` lines read.
inline void advanceAppliedLines(AppliedLines& applied, int64_t lines) {
  if (applied.bar != nullptr && lines > applied.bar->count) advanceProgressBy(*applied.bar, lines - applied.bar->count);
}

// Applies one chunk's results in order, its first line being line `firstLine` of the file, then
// raises its fault with the line's number in the file. The bar counts a line before its record is
// read, as the one-thread pass advances it, so a line that is not JSON or whose read step fails
// counts, and one too long to be read does not.
template <typename Result, typename Apply>
void applyResults(const ScanResults<Result>& results, int64_t firstLine, AppliedLines& applied, Apply& apply,
                  const ScanFile& file, size_t lineLimit) {
  using Kind = LineFault::Kind;
  for (const ScanEntry<Result>& entry : results.entries) {
    const int64_t lineNumber = firstLine + entry.lineIndex;
    advanceAppliedLines(applied, lineNumber);
    if constexpr (std::is_invocable_v<Apply&, const Result&, int64_t>) {
      apply(entry.result, lineNumber);
    } else {
      apply(entry.result);
    }
  }
  const LineFault& fault = results.fault;
  if (fault.kind == Kind::None) return;
  const int64_t lineNumber = firstLine + fault.lineIndex;
  const bool counted = fault.kind == Kind::NotJson || fault.kind == Kind::LineError;
  advanceAppliedLines(applied, counted ? lineNumber : lineNumber - 1);
  switch (fault.kind) {
    case Kind::NotJson:
      raiseError(jsonErrorMessage(fault.text, lineNumber), "JsonParsingError");
    case Kind::TooLong:
      raiseLineTooLong(file.path, lineNumber, lineLimit);
    case Kind::CsvError:
      raiseError("input(" + std::to_string(lineNumber) + ", " + std::to_string(fault.column) + ") Error: " +
                     fault.message,
                 "CsvParsingError");
    default:
      std::rethrow_exception(fault.error);
  }
}

template <typename Result, typename Apply>
void applyJsonChunk(ChunkResults<Result>& chunk, AppliedLines& applied, Apply& apply, const ScanFile& file,
                    size_t lineLimit) {
  applyResults(chunk.results, applied.count + 1, applied, apply, file, lineLimit);
  applied.count += chunk.lineCount;
  advanceAppliedLines(applied, applied.count);
}

// The reading pass over the JSON lines of a timeline with the given settings: the tests' entry
// point; the commands use scanTimeline and forEachRecord.
template <typename Result, typename Read, typename Apply>
void scanJsonLines(const std::string& path, ProgressBar* bar, const Read& read, Apply&& apply, BadLine badLine,
                   const ScanSettings& settings) {
  const ScanFile file = openScanFile(path);
  AppliedLines applied{0, bar};
  const size_t workers = scanWorkerCount(file, settings);
  if (workers == 0) {
    ChunkResults<Result> chunk;
    JsonLineParser parser;
    ChunkRange range{0, static_cast<int64_t>(settings.chunkSize), true};
    for (;;) {
      readJsonChunk(chunk, parser, file, range, read, badLine, settings.lineLimit);
      applyJsonChunk(chunk, applied, apply, file, settings.lineLimit);
      if (chunkReachedFileEnd(chunk.bytes)) return;
      range.begin = nextChunkBegin(chunk.bytes);
      range.end = range.begin + static_cast<int64_t>(settings.chunkSize);
    }
  }
  struct alignas(64) WorkerParser {
    JsonLineParser parser;
  };
  std::vector<ChunkResults<Result>> chunks(workers * settings.chunksPerWorker);
  std::vector<WorkerParser> parsers(workers);
  runChunkPipeline({scanChunkCount(file, settings), chunks.size(), workers,
                    [&](size_t chunk, size_t slot, size_t worker) {
                      readJsonChunk(chunks[slot], parsers[worker].parser, file,
                                    parallelChunkRange(file, settings, chunk), read, badLine, settings.lineLimit);
                    },
                    [&](size_t, size_t slot) { applyJsonChunk(chunks[slot], applied, apply, file, settings.lineLimit); }});
}

// The reading pass with the progress bar, whose total is the line count: it advances by one per
// line, skipped lines included, and is finished once every line has been applied.
template <typename Result, typename Read, typename Apply>
void scanTimeline(const std::string& path, int64_t lineCount, const Read& read, Apply&& apply,
                  BadLine badLine = BadLine::EndsRun) {
  ProgressBar bar = lineProgressBar(lineCount);
  scanJsonLines<Result>(path, &bar, read, apply, badLine, defaultScanSettings());
  finishProgress(bar);
}

// The reading pass without a progress bar; a line that is not JSON ends the run.
template <typename Result, typename Read, typename Apply>
void forEachRecord(const std::string& path, const Read& read, Apply&& apply) {
  scanJsonLines<Result>(path, nullptr, read, apply, BadLine::EndsRun, defaultScanSettings());
}
