#include "general/csv.h"

std::string escapeCsvField(std::string_view field) {
  if (field.find_first_of("\",\n") == std::string_view::npos) {
    return std::string(field);
  }
  std::string quoted;
  quoted.reserve(field.size() + 2);
  quoted.push_back('"');
  for (char c : field) {
    if (c == '"') {
      quoted.push_back('"');
    }
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

namespace {

void writeCell(OutputFile& file, const std::string& cell, bool escape) {
  if (escape && cell.find_first_of("\",\n") != std::string::npos) {
    writeText(file, escapeCsvField(cell));
  } else {
    writeText(file, cell);
  }
}

}  // namespace

void commaTerminatedRow(OutputFile& file, const std::vector<std::string>& cells, bool escape) {
  for (const std::string& cell : cells) {
    writeCell(file, cell, escape);
    writeText(file, ",");
  }
  writeText(file, "\r\n");
}

void commaJoinedRow(OutputFile& file, const std::vector<std::string>& cells, bool escape) {
  bool first = true;
  for (const std::string& cell : cells) {
    if (!first) {
      writeText(file, ",");
    }
    first = false;
    writeCell(file, cell, escape);
  }
  writeText(file, "\r\n");
}
