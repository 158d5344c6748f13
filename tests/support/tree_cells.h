#pragma once
// The Date and Value cells of a look-up's row as the tolerant readers of general/json.h give them
// from the answer's parse tree, at each column's path: what the one-pass reading of answers is held
// to, by the unit tests and by the fuzz harness. Header only: the harness links no test support.
#include "commands/virustotal/vt_kind.h"
#include "general/csv.h"
#include "general/json.h"

inline RowTable treeCells(const LookupKind& kind, JsonNode answer) {
  RowTable row(kind.columns.size());
  for (size_t i = 0; i < kind.columns.size(); ++i) {
    const ResultColumn& column = kind.columns[i];
    if (column.source == CellSource::Date) row[i] = getJsonDate(answer, column.path);
    if (column.source == CellSource::Value) row[i] = getJsonValue(answer, column.path, "Unknown");
  }
  return row;
}
