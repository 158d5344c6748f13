#pragma once
// One column of a scanner's CSV timeline. The file is read row by row and only the chosen
// column's cells are handed on, so memory does not grow with the file.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Hands every cell of the column named `columnName` (the first header of that name, compared
// exactly) to `pickCell`, on a worker thread, and what it gives to `visitPicked`, in row order with
// its keyed text hash (textHash). `pickCell` must need nothing but the cell; what it gives must be
// the cell or a part of it. Every row is checked: a CSV fault in a data row, or a row with fewer
// fields than the header, raises [CsvParsingError]. Ends the run with exit code 1 and a message
// on standard error when the file cannot be opened, when its header row is not CSV, and (after the
// last row, so that a fault in a row is reported first) when no header bears the column name.
void forEachCsvColumnCell(const std::string& path, const std::string& columnName,
                          const std::function<std::string_view(std::string_view)>& pickCell,
                          const std::function<void(std::string_view, uint64_t)>& visitPicked);
