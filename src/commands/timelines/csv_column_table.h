#pragma once
// One column of a scanner's CSV timeline. The file is read row by row and only the chosen
// column's cells are handed on, so memory does not grow with the file.
#include <functional>
#include <string>
#include <string_view>

// Hands every cell of the column named `columnName` (the first header of that name, compared
// exactly) to `visitCell`, in row order. Every row is checked: a CSV fault in a data row, or a row
// with fewer fields than the header, raises [CsvParsingError]. Ends the process with exit code 1
// and a message on standard error when the file cannot be opened, when its header row is not CSV,
// and (after the last row, so that a fault in a row is reported first) when no header bears the
// column name.
void getDornavelCsvData(const std::string& path, const std::string& columnName,
                        const std::function<void(std::string_view)>& visitCell);
