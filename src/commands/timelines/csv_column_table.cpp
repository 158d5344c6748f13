#include "commands/timelines/csv_column_table.h"

#include <algorithm>
#include <vector>

#include "general/console.h"
#include "general/csv_reader.h"
#include "general/csv_scan.h"
#include "general/errors.h"
#include "general/text_hash.h"

namespace {

[[noreturn]] void endWith(const std::string& message) {
  writeErr(message + "\n");
  endRun(1);
}

}  // namespace

void forEachCsvColumnCell(const std::string& path, const std::string& columnName,
                          const std::function<std::string_view(std::string_view)>& pickCell,
                          const std::function<void(std::string_view, uint64_t)>& visitPicked) {
  CsvReader reader;
  if (!openCsvReader(reader, path)) {
    endWith("Cannot open the file. Please check that the file format is CSV. FilePath: " + path);
  }
  CsvRow header;
  bool hasHeader = false;
  try {
    hasHeader = readCsvRow(reader, header);
  } catch (const UnhandledError& error) {
    // A read that fails, a syntax error or a first line of over 256 MiB: no header of a timeline.
    if (error.kind != "CsvParsingError" && error.kind != "IOError" && error.kind != "LineTooLongError") throw;
    endWith("Failed to open '" + path + "' because it is not in CSV format.\n"
            "Please specify a CSV that has been created with the Dornavel csv-timeline command.");
  }
  const size_t headerCount = hasHeader ? header.fieldCount : 0;
  const auto names = header.texts.begin();
  const auto column = std::find(names, names + static_cast<std::ptrdiff_t>(headerCount), columnName);
  const size_t columnIndex = static_cast<size_t>(column - names);
  const bool found = columnIndex < headerCount;

  reader.keepField = found ? columnIndex : CsvReader::keepNone;
  if (hasHeader) {
    // The rows are checked, and the cells picked and hashed, on the workers.
    struct Picked {
      std::string_view text;
      uint64_t hash;
    };
    scanCsvRows<Picked>(
        reader, nullptr,
        [&](const CsvRow& row, LineOutput<Picked>& out) {
          if (row.fieldCount < headerCount) {
            raiseCsvRowFault(row, std::to_string(headerCount) + " fields expected, " + std::to_string(row.fieldCount) +
                                      " found");
          }
          if (!found) return;
          const std::string_view picked = pickCell(row.texts[columnIndex]);
          emitResult(out, Picked{keepText(out, picked), textHash(picked)});
        },
        [&](const Picked& picked) { visitPicked(picked.text, picked.hash); });
  }
  if (!found) {
    endWith("Coud not find the " + columnName + " column. Please run dornavel with the verbose profile (-p option).");
  }
}
