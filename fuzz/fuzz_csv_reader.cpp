// The CSV reader of the timeline-file commands: the input is written to a memory file and read back
// row by row until its end or its first fault. The first byte chooses what the rows keep (every
// field, the first or second field, or none; with or without their raw bytes) and, with its top
// bit set, a line limit of 1 to 16 bytes, so that the limit is met within small inputs.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "general/csv_reader.h"
#include "general/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string path = writeMemoryFile(data + 1, size - 1);
  const unsigned choice = data[0];
  static CsvReader reader;
  if (!openCsvReader(reader, path)) std::abort();
  reader.lineLimit = (choice & 0x80) != 0 ? 1 + ((choice >> 3) & 15) : maxLineLength;
  const unsigned keep = choice & 3;
  reader.keepField = keep == 0 ? CsvReader::keepAll : keep == 1 ? CsvReader::keepNone : keep - 2;
  reader.keepRaw = (choice & 4) != 0;
  CsvRow row;
  int64_t lastLine = 0;
  try {
    while (readCsvRow(reader, row)) {
      // Rows come in file order; a bare CR may end one inside a line, so two may share a line.
      if (row.fieldCount == 0 || row.lineNumber < lastLine) std::abort();
      lastLine = row.lineNumber;
      for (size_t i = 0; i < row.fieldCount; ++i) {
        const bool kept = reader.keepField == CsvReader::keepAll || reader.keepField == i;
        if (!kept && !row.texts[i].empty()) std::abort();
        // A field's text never holds a CR: line breaks inside quotes read as LF.
        if (row.texts[i].find('\r') != std::string::npos) std::abort();
      }
      // A row within one line holds no line feed; its bytes are a piece of the input.
      if (reader.keepRaw) {
        if (row.rawSpanningLines.empty() && row.raw.find('\n') != std::string_view::npos) std::abort();
        if (row.raw.size() > size) std::abort();
      }
    }
  } catch (const UnhandledError& error) {
    if (error.kind != "CsvParsingError" && error.kind != "LineTooLongError") throw;
    if (error.kind == "CsvParsingError" && std::string_view(error.what()).rfind("input(", 0) != 0) std::abort();
  }
  return 0;
}
