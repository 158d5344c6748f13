#include "general/csv.h"

bool csvFieldNeedsQuotes(std::string_view field) {
  // One pass over the bytes: cheaper than a search per quoting character.
  for (char c : field) {
    if (c == '"' || c == ',' || c == '\n' || c == '\r') return true;
  }
  return false;
}

void appendCsvField(std::string& out, std::string_view field, bool escape) {
  if (!escape || !csvFieldNeedsQuotes(field)) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string escapeCsvField(std::string_view field) {
  std::string result;
  appendCsvField(result, field, true);
  return result;
}

namespace {

// Lines are put together here and handed to the file in one write.
std::string& lineBuffer() {
  static std::string buffer;
  buffer.clear();
  return buffer;
}

}  // namespace

void commaTerminatedRow(OutputFile& file, const std::vector<std::string>& cells, bool escape) {
  std::string& line = lineBuffer();
  appendCommaTerminatedRow(line, cells, escape);
  writeText(file, line);
}

void commaJoinedRow(OutputFile& file, const std::vector<std::string>& cells, bool escape) {
  std::string& line = lineBuffer();
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += ',';
    appendCsvField(line, cells[i], escape);
  }
  line += "\r\n";
  writeText(file, line);
}
