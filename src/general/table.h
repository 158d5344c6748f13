#pragma once
// The framed console table.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "general/console.h"

using ConsoleTable = std::vector<std::vector<std::string>>;
using BoxSeparators = std::array<std::string_view, 11>;
extern const BoxSeparators boxSeparators;

// Prints the table fitted to `maxWidth` columns, every cell word-wrapped to its column and
// written in colour when it starts with an ANSI red, green, yellow or cyan code. Text taken from
// the input goes into a cell through consoleText, so that on a terminal its control characters
// are shown, and measured, escaped, while the caller's own colour codes still take effect.
void echoTable(const ConsoleTable& table, int maxWidth, const BoxSeparators& seps);

// Writes one cell piece (a wrapped line, its padding and, but in the last column, the blank
// before the separator): in red, green, yellow or cyan when it starts with that ANSI code (the
// code and every reset code removed), otherwise with only the reset codes removed; a "│" in it
// is text like any other. The table writes its separators itself, uncoloured.
void stdoutStyledWrite(std::string_view piece);
// The coloured write of stdoutStyledWrite: the piece without `prefix` and the reset codes, in the
// colour.
void colorWrite(ConsoleColor color, std::string_view prefix, std::string_view piece);

// Layout pieces, exposed for tests. A squeezed size below one character is raised to one.
std::vector<int> computeColumnSizes(const std::vector<int>& naturalSizes, int maxWidth);
// The wrapped lines of a cell; each line starts with the style in force where the earlier line
// ended (the last SGR sequence met, none after a reset), then its own text, and ends with the
// reset code.
std::vector<std::string> wrapCell(std::string_view text, int columnSize);
