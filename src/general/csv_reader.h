#pragma once
// Reading CSV as RFC 4180 has it, row by row through the shared line reader: fields separated by
// ","; a field that begins with a double quote is quoted and ends at the next double quote that is
// not doubled ("" inside stands for one quote, and a line break inside, CR LF, CR or LF, is data
// and reads as LF, so a quoted field may span lines); after the closing quote comes ",", a line
// break or the end of the file. An unquoted field runs to the next "," or line break and may hold
// quotes. No escape character; blanks belong to the field. Rows end at CR LF, CR or LF; empty
// lines hold no row. A UTF-8 byte-order mark at the start of the file is skipped.
//
// Faults raise "input(<line>, <column>) Error: <what>" [CsvParsingError], counted from 1.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "general/timeline.h"

// The longest field or row that is put together in memory, so that a quote that is never closed
// cannot take the rest of a file into memory.
inline constexpr size_t maxCsvAssembledSize = size_t{256} << 20;

struct CsvReader {
  LineReader lines;
  std::string_view line;  // the line being read
  size_t pos = 0;         // where the next row may begin in it
  bool haveLine = false;
  bool started = false;
  int64_t lineNumber = 0;  // of `line`
  static constexpr size_t keepAll = SIZE_MAX;
  static constexpr size_t keepNone = SIZE_MAX - 1;
  size_t keepField = keepAll;  // the one field whose text rows keep, every field, or none
  bool keepRaw = false;        // rows keep their bytes as they stand in the file
};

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
};

// Opens the file; false when it cannot be opened.
bool openCsvReader(CsvReader& reader, const std::string& path);
// Reads the next row; false at the end of the file. A failed read raises [IOError].
bool readCsvRow(CsvReader& reader, CsvRow& row);
