#pragma once
// The framed console table.
#include <array>
#include <string>
#include <string_view>
#include <vector>

using ConsoleTable = std::vector<std::vector<std::string>>;
using BoxSeparators = std::array<std::string_view, 11>;
extern const BoxSeparators boxSeparators;

// Prints the table fitted to `maxWidth` columns, every cell word-wrapped to its column and
// written in colour when it starts with an ANSI red, green, yellow or cyan code.
void echoTableSepsWithStyled(const ConsoleTable& table, int maxWidth, const BoxSeparators& seps);

// Layout pieces, exposed for tests.
std::vector<int> computeColumnSizes(const std::vector<int>& naturalSizes, int maxWidth);
std::vector<std::string> wrapCell(std::string_view text, int columnSize);
