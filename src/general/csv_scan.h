#pragma once
// The reading pass over the rows of a CSV timeline, in the two steps of general/scan.h: the read
// step, `read(const CsvRow& row, LineOutput<Result>& out)`, runs on a worker for each row; the
// apply step, `apply(const Result&)` or `apply(const Result&, int64_t lineNumber)`, on the calling
// thread in file order. A fault of a row that the read step finds is raised with
// raiseCsvRowFault, so that it names the row's line in the file.
//
// A quoted field may hold line breaks, so a worker cannot tell whether its chunk's first line
// begins a row or goes on with a field of the row before. It reads the chunk both ways: from its
// first line as a row start, and from the end of a row whose quoted field is open there. When the
// chunk before has been applied, where its last row ended tells which reading holds; when it ends
// inside the chunk where neither reading begins (a reading that would run on far past its chunk is
// given up), the calling thread reads the chunk itself from there.
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

#include "general/csv_reader.h"
#include "general/errors.h"
#include "general/parallel_scan.h"
#include "general/scan.h"

// One reading of a chunk's rows: where it begins and ends (lines counted from the chunk's first
// line, 1), and what the read step gave.
template <typename Result>
struct CsvReading {
  ScanResults<Result> results;
  bool usable = false;
  CsvPosition start;
  CsvPosition end;
};

template <typename Result>
struct alignas(64) CsvChunk {
  CsvReading<Result> atRowStart;     // the first line begins a row
  CsvReading<Result> insideQuotes;   // the first line goes on with a quoted field
  uint32_t lineCount = 0;            // the lines that begin in the chunk
  ChunkRange range;
  bool failed = false;               // the chunk's first line could not be read: lineCount is not known
  CsvReader reader;
  CsvRow row;
};

// The settings of a reader of the rows of `model`'s file, as `model` reads them.
inline void copyCsvReaderSettings(const CsvReader& model, CsvReader& reader) {
  reader.keepField = model.keepField;
  reader.keepRaw = model.keepRaw;
  reader.chunkSize = model.chunkSize;
  reader.lineLimit = model.lineLimit;
}

// Reads rows with `reader` until its rows end, running the read step on each; a fault stops the
// reading and becomes the results' fault. False when the reading was given up.
template <typename Result, typename Read>
bool readCsvRows(CsvReader& reader, CsvRow& row, CsvReading<Result>& reading, const Read& read) noexcept {
  using Kind = LineFault::Kind;
  ScanResults<Result>& results = reading.results;
  LineOutput<Result> out{results, 0, {}};
  try {
    while (readCsvRow(reader, row)) {
      row.localLine = reader.localLines;
      out.lineIndex = static_cast<uint32_t>(row.lineNumber - 1);
      if (!readLine(read, row, out)) {
        // A row fault that the read step raised is the reader's kind of fault.
        try {
          std::rethrow_exception(results.fault.error);
        } catch (const CsvChunkFault& fault) {
          results.fault = {Kind::CsvError, fault.line - 1, {}, fault.column, fault.what, nullptr};
        } catch (...) {
        }
        break;
      }
    }
  } catch (CsvChunkFault& fault) {
    // The message is moved, not copied: nothing here may allocate, since nothing may leave.
    if (fault.column == 0) {
      results.fault = {Kind::TooLong, fault.line - 1, {}, 0, {}, nullptr};
    } else {
      results.fault = {Kind::CsvError, fault.line - 1, {}, fault.column, std::move(fault.what), nullptr};
    }
  } catch (const CsvSpeculationLimit&) {
    return false;
  } catch (...) {
    results.fault = {Kind::ReadError, reader.lineNumber, {}, 0, {}, std::current_exception()};
  }
  reading.end = csvReaderPosition(reader);
  return true;
}

// Reads one chunk both ways on a worker. `known` is set for the first chunk, whose start is the
// row start that the pass begins with.
template <typename Result, typename Read>
void readCsvChunk(CsvChunk<Result>& chunk, const CsvReader& model, const ScanFile& file, ChunkRange range,
                  bool known, size_t runOnLimit, const Read& read) noexcept {
  CsvReader& reader = chunk.reader;
  chunk.range = range;
  chunk.lineCount = 0;
  chunk.failed = false;
  for (CsvReading<Result>* reading : {&chunk.atRowStart, &chunk.insideQuotes}) {
    clearResults(reading->results);
    reading->usable = false;
  }
  copyCsvReaderSettings(model, reader);
  reader.rowsEnd = range.end;
  reader.runOnLimit = known ? INT64_MAX : static_cast<int64_t>(runOnLimit);
  reader.localLines = true;
  try {
    startCsvReader(reader, file, range, {0, 0, 1});
    chunk.lineCount = reader.startLineCount;
    if (chunk.lineCount == 0) return;
    if (!known) {
      // The first line inside a quoted field: the row that it ends belongs to the chunk before, and
      // the reading begins after it, unless that row runs on past the chunk. In most timelines the
      // first quote shows at once that the guess is wrong.
      CsvReading<Result>& insideQuotes = chunk.insideQuotes;
      try {
        reader.runOnLimit = 0;
        if (skipCsvRowContinuation(reader)) {
          insideQuotes.start = csvReaderPosition(reader);
          if (insideQuotes.start.lineOffset < range.end) {
            reader.runOnLimit = static_cast<int64_t>(runOnLimit);
            insideQuotes.usable = readCsvRows(reader, chunk.row, insideQuotes, read);
          }
        }
      } catch (...) {
        // A reading that fails before its first row is of no use: a wrong guess, or a fault that
        // the reading of the chunk before meets first.
      }
      reader.runOnLimit = static_cast<int64_t>(runOnLimit);
      if (!restartCsvReader(reader, {0, 0, 1})) startCsvReader(reader, file, range, {0, 0, 1});
    }
    CsvReading<Result>& atRowStart = chunk.atRowStart;
    atRowStart.start = csvReaderPosition(reader);
    atRowStart.usable = readCsvRows(reader, chunk.row, atRowStart, read);
  } catch (...) {
    // A failed read of the chunk's first line: the calling thread reads it again and reports it.
    chunk.atRowStart.usable = false;
    chunk.failed = true;
  }
}

// The position of a reading in the file, for a chunk whose first line is line `firstLine`.
inline CsvPosition filePosition(CsvPosition local, int64_t firstLine) {
  return {local.lineOffset, local.pos, firstLine + local.lineNumber - 1};
}

// The reading pass over the rows after those that `reader` has read (the header), with the bar
// when given: it advances with the lines read.
template <typename Result, typename Read, typename Apply>
void scanCsvRowsWith(CsvReader& reader, ProgressBar* bar, const Read& read, Apply&& apply,
                     const ScanSettings& settings) {
  const ScanFile& file = *reader.file;
  CsvPosition next = csvReaderPosition(reader);  // where the next row may begin
  AppliedLines applied{next.lineNumber - 1, bar};
  advanceAppliedLines(applied, applied.count);
  // The rows from `next` on that begin before `rowsEnd`, read and applied on the calling thread.
  CsvChunk<Result> own;
  auto readHere = [&](int64_t rowsEnd) {
    CsvReader& here = own.reader;
    copyCsvReaderSettings(reader, here);
    here.rowsEnd = rowsEnd;
    here.runOnLimit = INT64_MAX;
    here.localLines = false;
    startCsvReader(here, file, {next.lineOffset, next.lineOffset + static_cast<int64_t>(here.chunkSize), true}, next);
    CsvReading<Result>& reading = own.atRowStart;
    LineOutput<Result> out{reading.results, 0, {}};
    while (readCsvRow(here, own.row)) {
      clearResults(reading.results);
      out.lineIndex = 0;
      if (!readLine(read, own.row, out)) std::rethrow_exception(reading.results.fault.error);
      applyResults(reading.results, own.row.lineNumber, applied, apply, file, reader.lineLimit);
      advanceAppliedLines(applied, here.lineNumber);
    }
    next = csvReaderPosition(here);
  };
  const size_t workers = scanWorkerCount(file, settings);
  if (workers == 0) {
    readHere(INT64_MAX);
    advanceAppliedLines(applied, next.lineNumber - 1);
    return;
  }
  const int64_t base = next.lineOffset;
  const bool knownStart = next.pos == 0;
  std::vector<CsvChunk<Result>> chunks(workers * settings.chunksPerWorker);
  runChunkPipeline(
      {scanChunkCount(file, settings, base), chunks.size(), workers,
       [&](size_t chunk, size_t slot, size_t) {
         readCsvChunk(chunks[slot], reader, file, parallelChunkRange(file, settings, chunk, base),
                      chunk == 0 && knownStart, scanChunkSize(file, settings, base), read);
       },
       [&](size_t, size_t slot) {
         CsvChunk<Result>& chunk = chunks[slot];
         if (chunk.failed) {
           // The lines are counted here, and the rows read from `next` report the fault if it recurs.
           loadChunk(own.reader.bytes, file, chunk.range);
           chunk.lineCount = countChunkLines(own.reader.bytes);
         }
         if (chunk.lineCount == 0) return;  // no line begins in it
         const int64_t firstLine = applied.count + 1;
         const CsvReading<Result>* taken = nullptr;
         for (const CsvReading<Result>* reading : {&chunk.atRowStart, &chunk.insideQuotes}) {
           const CsvPosition start = filePosition(reading->start, firstLine);
           if (reading->usable && start.lineOffset == next.lineOffset && start.pos == next.pos) taken = reading;
         }
         if (taken != nullptr) {
           applyResults(taken->results, firstLine, applied, apply, file, reader.lineLimit);
           next = filePosition(taken->end, firstLine);
         } else if (next.lineOffset < chunk.range.end) {
           readHere(chunk.range.end);
         }
         applied.count += chunk.lineCount;
         advanceAppliedLines(applied, applied.count);
       }});
}

// The reading pass over the rows after the header that `reader` has read.
template <typename Result, typename Read, typename Apply>
void scanCsvRows(CsvReader& reader, ProgressBar* bar, const Read& read, Apply&& apply) {
  scanCsvRowsWith<Result>(reader, bar, read, apply, defaultScanSettings());
}
