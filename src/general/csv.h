#pragma once
// CSV fields and the two line styles. A row holds one slot per column of the writer's
// column list; an empty slot is written as an empty cell.
#include <string>
#include <string_view>
#include <vector>

#include "general/output_file.h"

using RowTable = std::vector<std::string>;

// Whether escapeCsvField quotes the field: it holds a double quote, a comma, a line feed or a
// carriage return (which CSV readers take as the end of a record, even alone).
bool csvFieldNeedsQuotes(std::string_view field);
// Quotes a field that holds a double quote, a comma, a line feed or a carriage return, doubling
// inner quotes.
std::string escapeCsvField(std::string_view field);
// Appends the field as written: through escapeCsvField when `escape`, else as it is.
void appendCsvField(std::string& out, std::string_view field, bool escape);

// Appends one line in the comma-terminated style: every field followed by a comma, then CR LF.
template <typename Cells>
void appendCommaTerminatedRow(std::string& out, const Cells& cells, bool escape) {
  for (const auto& cell : cells) {
    appendCsvField(out, cell, escape);
    out += ',';
  }
  out += "\r\n";
}

// Every field followed by a comma, then CR LF.
void commaTerminatedRow(OutputFile& file, const std::vector<std::string>& cells, bool escape);
// Fields joined by commas, then CR LF.
void commaJoinedRow(OutputFile& file, const std::vector<std::string>& cells, bool escape = false);
