#include "general/csv_reader.h"

#include <cstring>

#include "general/errors.h"

namespace {

// Quoted bytes as text: a CR stands for a line break, which reads as LF.
void appendQuoted(std::string& text, std::string_view bytes) {
  const size_t from = text.size();
  text.append(bytes);
  for (size_t i = from; i < text.size(); ++i) {
    if (text[i] == '\r') text[i] = '\n';
  }
}

[[noreturn]] void raiseCsvError(const CsvReader& reader, int64_t line, size_t offset, std::string_view what) {
  if (reader.localLines) throw CsvChunkFault{line, offset + 1, std::string(what)};
  raiseError("input(" + std::to_string(line) + ", " + std::to_string(offset + 1) + ") Error: " + std::string(what),
             "CsvParsingError");
}

// Reads the next line, from the next chunk of the file when the chunk's lines are read; false at
// the end of the file.
bool nextCsvLine(CsvReader& reader) {
  if (reader.haveLine) reader.lineOffset += static_cast<int64_t>(reader.line.size() + reader.lineEnd);
  ChunkLine got = nextChunkLine(reader.bytes, *reader.file, reader.lineLimit, reader.line);
  if (got == ChunkLine::End && !chunkReachedFileEnd(reader.bytes)) {
    if (reader.lineOffset - reader.rowsEnd > reader.runOnLimit) throw CsvSpeculationLimit{};
    const int64_t next = nextChunkBegin(reader.bytes);
    loadChunk(reader.bytes, *reader.file, {next, next + static_cast<int64_t>(reader.chunkSize), true});
    reader.movedOn = true;
    got = nextChunkLine(reader.bytes, *reader.file, reader.lineLimit, reader.line);
  }
  if (got == ChunkLine::TooLong) {
    if (reader.localLines) throw CsvChunkFault{reader.lineNumber + 1, 0, {}};
    raiseLineTooLong(reader.file->path, reader.lineNumber + 1, reader.lineLimit);
  }
  reader.haveLine = got == ChunkLine::Line;
  reader.pos = 0;
  if (reader.haveLine) {
    ++reader.lineNumber;
    reader.lineOffset = reader.bytes.lineOffset;
    reader.lineEnd = reader.bytes.lineEnd;
  }
  return reader.haveLine;
}

constexpr std::string_view afterQuote = "\",\" or line break expected after a closing quote";
constexpr std::string_view unclosedQuote = "quoted field not closed";
constexpr std::string_view fieldTooLong = "field longer than 256 MiB";

// The text slot of field `index` of a row, emptied; null when the row does not keep it.
std::string* fieldSlot(std::vector<std::string>& texts, size_t index, size_t keepField) {
  if (index >= texts.size()) texts.emplace_back();
  std::string& slot = texts[index];
  slot.clear();
  return keepField == CsvReader::keepAll || keepField == index ? &slot : nullptr;
}

// How a field ended.
enum class CsvFieldEnd : uint8_t {
  Separator,  // a "," followed: another field comes
  RowEnd,     // a CR outside quotes followed (a bare CR ends a row)
  LineEnd,    // the line ended
  OpenQuote,  // the line ended inside a quoted field
  Garbage,    // something else followed a closing quote
};

// Scans the field that begins at line[pos] (inside quotes already when `insideQuotes`, for a quoted
// field carried over from the line before) and moves pos past it and its separator; for Garbage,
// pos is the offending byte. When `text` is given, the field's text is appended to it: enclosing
// quotes removed, doubled quotes undone, a CR inside quotes as LF.
CsvFieldEnd scanCsvField(std::string_view line, size_t& pos, bool insideQuotes, std::string* text) {
  const size_t size = line.size();
  size_t p = pos;
  if (!insideQuotes) {
    if (p < size && line[p] == '"') {
      ++p;
    } else {
      size_t end = p;
      while (end < size && line[end] != ',' && line[end] != '\r') ++end;
      if (text != nullptr) text->append(line.substr(p, end - p));
      if (end == size) {
        pos = size;
        return CsvFieldEnd::LineEnd;
      }
      pos = end + 1;
      return line[end] == ',' ? CsvFieldEnd::Separator : CsvFieldEnd::RowEnd;
    }
  }
  for (;;) {
    const void* found = p < size ? std::memchr(line.data() + p, '"', size - p) : nullptr;
    if (found == nullptr) {
      if (text != nullptr) appendQuoted(*text, line.substr(p));
      pos = size;
      return CsvFieldEnd::OpenQuote;
    }
    const size_t quote = static_cast<size_t>(static_cast<const char*>(found) - line.data());
    if (text != nullptr) appendQuoted(*text, line.substr(p, quote - p));
    if (quote + 1 < size && line[quote + 1] == '"') {
      if (text != nullptr) text->push_back('"');
      p = quote + 2;
      continue;
    }
    const size_t after = quote + 1;
    if (after == size) {
      pos = size;
      return CsvFieldEnd::LineEnd;
    }
    if (line[after] == ',') {
      pos = after + 1;
      return CsvFieldEnd::Separator;
    }
    if (line[after] == '\r') {
      pos = after + 1;
      return CsvFieldEnd::RowEnd;
    }
    pos = after;
    return CsvFieldEnd::Garbage;
  }
}

}  // namespace

bool openCsvReader(CsvReader& reader, const std::string& path) {
  try {
    reader.ownFile = openScanFile(path);
  } catch (const UnhandledError&) {
    return false;
  }
  startCsvReader(reader, reader.ownFile, {0, static_cast<int64_t>(reader.chunkSize), true}, {});
  return true;
}

void startCsvReader(CsvReader& reader, const ScanFile& file, ChunkRange range, CsvPosition position) {
  reader.file = &file;
  loadChunk(reader.bytes, file, range);
  reader.startLineCount = countChunkLines(reader.bytes);
  reader.startOffset = range.begin;
  reader.movedOn = false;
  restartCsvReader(reader, position);
}

bool restartCsvReader(CsvReader& reader, CsvPosition position) {
  if (reader.movedOn) return false;
  rewindChunk(reader.bytes);
  reader.haveLine = false;
  // A byte-order mark is looked for only at the file's start.
  reader.started = reader.startOffset != 0 || position.pos != 0;
  reader.lineNumber = position.lineNumber - 1;
  reader.line = {};
  reader.lineOffset = reader.startOffset;
  reader.lineEnd = 0;
  reader.pos = 0;
  // A chunk in which no line begins has none to read: reading on would take the bytes after it,
  // the rest of a long line, for a line of their own.
  if (reader.started && reader.startLineCount > 0) {
    // The first line is read at once, so that the position's place in it holds.
    nextCsvLine(reader);
    reader.pos = position.pos;
  }
  return true;
}

CsvPosition csvReaderPosition(const CsvReader& reader) {
  if (!reader.haveLine) return {reader.lineOffset, 0, reader.lineNumber + 1};
  if (reader.pos >= reader.line.size()) {
    return {reader.lineOffset + static_cast<int64_t>(reader.line.size() + reader.lineEnd), 0, reader.lineNumber + 1};
  }
  return {reader.lineOffset, reader.pos, reader.lineNumber};
}

void raiseCsvRowFault(const CsvRow& row, std::string_view what) {
  if (row.localLine) throw CsvChunkFault{row.lineNumber, 1, std::string(what)};
  raiseError("input(" + std::to_string(row.lineNumber) + ", 1) Error: " + std::string(what), "CsvParsingError");
}

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// Moves to where the next row begins; false at the end of the file or at the first line where
// the reader's rows end.
bool findRowStart(CsvReader& reader) {
  if (!reader.started) {
    reader.started = true;
    if (nextCsvLine(reader) && reader.line.starts_with(byteOrderMark)) reader.pos = byteOrderMark.size();
  }
  for (;;) {
    if (!reader.haveLine || reader.lineOffset >= reader.rowsEnd) return false;
    // A bare CR where a row would begin ends an empty row: there is none.
    if (reader.pos < reader.line.size() && reader.line[reader.pos] == '\r') {
      ++reader.pos;
      continue;
    }
    if (reader.pos < reader.line.size()) return true;
    nextCsvLine(reader);
  }
}

// Keeps the bytes of a line that a row leaves for the next one, with their line end.
void keepLineOfRow(CsvReader& reader, CsvRow& row, size_t from) {
  const std::string_view bytes(reader.line.data() + from, reader.line.size() - from + reader.lineEnd);
  if (row.rawSpanningLines.size() + bytes.size() > maxCsvAssembledSize) {
    raiseCsvError(reader, reader.lineNumber, 0, "row longer than 256 MiB");
  }
  row.rawSpanningLines.append(bytes);
}

}  // namespace

bool readCsvRow(CsvReader& reader, CsvRow& row) {
  if (!findRowStart(reader)) return false;
  const size_t rowStart = reader.pos;
  // The byte-order mark stays with the first row's bytes.
  const bool afterMark = reader.lineOffset == 0 && rowStart == byteOrderMark.size() &&
                         reader.line.starts_with(byteOrderMark);
  const size_t rawStart = afterMark ? 0 : rowStart;
  row.fieldCount = 0;
  row.lineNumber = reader.lineNumber;
  row.rawSpanningLines.clear();
  bool spanning = false;
  for (;;) {
    const size_t start = reader.pos;
    std::string* text = fieldSlot(row.texts, row.fieldCount, reader.keepField);
    ++row.fieldCount;
    CsvFieldEnd end = scanCsvField(reader.line, reader.pos, false, text);
    if (end == CsvFieldEnd::OpenQuote) {
      // The field goes on over the following lines; each line break in it reads as LF.
      const int64_t openLine = reader.lineNumber;
      do {
        if (reader.keepRaw) keepLineOfRow(reader, row, spanning ? 0 : rawStart);
        spanning = true;
        if (!nextCsvLine(reader)) raiseCsvError(reader, openLine, start, unclosedQuote);
        if (text != nullptr) {
          if (text->size() + 1 + reader.line.size() > maxCsvAssembledSize) {
            raiseCsvError(reader, reader.lineNumber, 0, fieldTooLong);
          }
          text->push_back('\n');
        }
        end = scanCsvField(reader.line, reader.pos, true, text);
      } while (end == CsvFieldEnd::OpenQuote);
    }
    if (end == CsvFieldEnd::Separator) continue;
    if (end == CsvFieldEnd::Garbage) raiseCsvError(reader, reader.lineNumber, reader.pos, afterQuote);
    // The row ends at the line's end or at a bare CR.
    const size_t rowEnd = end == CsvFieldEnd::LineEnd ? reader.line.size() : reader.pos - 1;
    row.wholeLines = (rowStart == 0 || afterMark) && end == CsvFieldEnd::LineEnd;
    if (reader.keepRaw) {
      if (spanning) {
        row.rawSpanningLines.append(reader.line.substr(0, rowEnd));
        row.raw = row.rawSpanningLines;
      } else {
        row.raw = reader.line.substr(rawStart, rowEnd - rawStart);
      }
    }
    return true;
  }
}

bool skipCsvRowContinuation(CsvReader& reader) {
  if (!reader.haveLine) return false;
  // The open field goes on, maybe over further lines; then come the row's other fields.
  bool insideQuotes = true;
  for (;;) {
    CsvFieldEnd end = scanCsvField(reader.line, reader.pos, insideQuotes, nullptr);
    while (end == CsvFieldEnd::OpenQuote) {
      if (!nextCsvLine(reader)) return false;
      end = scanCsvField(reader.line, reader.pos, true, nullptr);
    }
    if (end == CsvFieldEnd::Garbage) raiseCsvError(reader, reader.lineNumber, reader.pos, afterQuote);
    if (end != CsvFieldEnd::Separator) return true;
    insideQuotes = false;
  }
}
