#pragma once
// Reading CSV as RFC 4180 has it, row by row through the chunks of the reading pass: fields separated by
// ","; a field that begins with a double quote is quoted and ends at the next double quote that is
// not doubled ("" inside stands for one quote, and a line break inside, CR LF, CR or LF, is data
// and reads as LF, so a quoted field may span lines); after the closing quote comes ",", a line
// break or the end of the file. An unquoted field runs to the next "," or line break and may hold
// quotes. No escape character; blanks belong to the field. Rows end at CR LF, CR or LF; empty
// lines hold no row. A UTF-8 byte-order mark at the start of the file is skipped. Lines are the
// line reader's (ended by LF or CR LF) and are numbered from the reader's first line.
//
// Faults raise "input(<line>, <column>) Error: <what>" [CsvParsingError], counted from 1; a line
// longer than the line limit raises the line reader's report [LineTooLongError].
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "general/parallel_scan.h"
#include "general/timeline.h"

// The longest field or row that is put together in memory, so that a quote that is never closed
// cannot take the rest of a file into memory.
inline constexpr size_t maxCsvAssembledSize = size_t{256} << 20;

// Where a row may begin: a line (its offset in the file and its number) and a place in it.
struct CsvPosition {
  int64_t lineOffset = 0;
  size_t pos = 0;
  int64_t lineNumber = 1;
  bool operator==(const CsvPosition&) const = default;
};

// A fault met by a reader whose line numbers count from a chunk's first line (`localLines`): it is
// reported once the chunk's place in the file is known. Column 0 stands for a line too long.
struct CsvChunkFault {
  int64_t line;
  size_t column;
  std::string what;
};

struct CsvReader {
  ScanFile ownFile;                // the file when the reader opened it
  const ScanFile* file = nullptr;  // the file read
  ChunkBytes bytes;                // the chunk being read; the next is loaded when its lines end
  size_t chunkSize = 1 << 20;
  size_t lineLimit = maxLineLength;
  // Rows begin in lines that begin before this offset: the reader of one chunk stops there.
  int64_t rowsEnd = INT64_MAX;
  // Reading runs on past `rowsEnd` by at most this many bytes to finish a row (then it raises
  // CsvSpeculationLimit): a reader whose start is a guess does not read far on a wrong one.
  int64_t runOnLimit = INT64_MAX;
  bool localLines = false;  // faults are thrown as CsvChunkFault
  std::string_view line;    // the line being read
  int64_t lineOffset = 0;   // of `line`
  size_t lineEnd = 0;       // bytes of its line end
  size_t pos = 0;           // where the next row may begin in it
  bool haveLine = false;
  bool started = false;     // the first line has been read (and a byte-order mark looked for)
  uint32_t startLineCount = 0;  // the lines that begin in the chunk range the reader started with
  int64_t startOffset = 0;      // where that range begins
  bool movedOn = false;         // the reader has read another chunk since
  int64_t lineNumber = 0;   // of `line`
  static constexpr size_t keepAll = SIZE_MAX;
  static constexpr size_t keepNone = SIZE_MAX - 1;
  size_t keepField = keepAll;  // the one field whose text rows keep, every field, or none
  bool keepRaw = false;        // rows keep their bytes as they stand in the file
};
// Thrown when a reader would run on past its limit.
struct CsvSpeculationLimit {};

struct CsvRow {
  size_t fieldCount = 0;
  std::vector<std::string> texts;  // the kept texts; slots of other fields are empty
  int64_t lineNumber = 0;          // the line where the row begins
  // With keepRaw: the row's bytes as they stand in the file, line breaks inside quoted fields
  // included, without the line break that ends it (a byte-order mark before the first row
  // included). Valid until the next read.
  std::string_view raw;
  std::string rawSpanningLines;  // holds the bytes of a row that spans lines; empty otherwise
  // The row began at the start of a line and ended at a line's end (not at a bare CR).
  bool wholeLines = false;
  bool localLine = false;  // `lineNumber` counts from the chunk's first line
};

// Opens the file and reads it from its start; false when it cannot be opened.
bool openCsvReader(CsvReader& reader, const std::string& path);
// Reads `file` from the first line of the chunk `range` (its lines numbered from
// `position.lineNumber`), the next row beginning at `position.pos` in it; a byte-order mark is
// looked for only at the file's start. The offset of `position` is not read.
void startCsvReader(CsvReader& reader, const ScanFile& file, ChunkRange range, CsvPosition position);
// startCsvReader again on the chunk that the reader read first, without reading it again; false
// when the reader has gone on to another chunk since.
bool restartCsvReader(CsvReader& reader, CsvPosition position);
// Reads the next row; false at the end of the file, or when the next row would begin in a line at
// or after `rowsEnd`. A failed read raises [IOError].
bool readCsvRow(CsvReader& reader, CsvRow& row);
// Reads the rest of a row whose quoted field is open where the reader's first line begins (the
// line breaks before it were inside quotes), keeping nothing of it; false at the end of the file.
bool skipCsvRowContinuation(CsvReader& reader);
// Where the reader would look for the next row.
CsvPosition csvReaderPosition(const CsvReader& reader);
// Raises a fault of a row, in column 1 of its line, as the reader that read it raises its own.
[[noreturn]] void raiseCsvRowFault(const CsvRow& row, std::string_view what);
