#pragma once
// CSV fields and the two line styles. A row holds one slot per column of the writer's
// column list; an empty slot is written as an empty cell.
#include <string>
#include <string_view>
#include <vector>

#include "general/output_file.h"

using RowTable = std::vector<std::string>;

// Quotes a field that holds a double quote, a comma or a line feed, doubling inner quotes.
std::string escapeCsvField(std::string_view field);
// Every field followed by a comma, then CR LF.
void commaTerminatedRow(OutputFile& file, const std::vector<std::string>& cells, bool escape);
// Fields joined by commas, then CR LF.
void commaJoinedRow(OutputFile& file, const std::vector<std::string>& cells, bool escape = false);
