#include "general/csv_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "general/errors.h"
#include "support/support.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Every row of the content with all its texts; a fault becomes the single row {"!" + message}.
Rows readAll(const std::string& content, std::vector<std::string>* raws = nullptr) {
  TempDir dir;
  CsvReader reader;
  EXPECT_TRUE(openCsvReader(reader, writeFile(dir.file("t.csv"), content)));
  reader.keepRaw = raws != nullptr;
  Rows rows;
  CsvRow row;
  try {
    while (readCsvRow(reader, row)) {
      rows.emplace_back(row.texts.begin(), row.texts.begin() + static_cast<std::ptrdiff_t>(row.fieldCount));
      if (raws != nullptr) raws->emplace_back(row.raw);
    }
  } catch (const UnhandledError& error) {
    EXPECT_EQ(error.kind, "CsvParsingError");
    rows.push_back({"!" + std::string(error.what())});
  }
  return rows;
}

TEST(CsvReader, ReadsRowsAsRfc4180HasThem) {
  const struct {
    std::string content;
    Rows rows;
  } cases[] = {
      {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
      {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
      // Quoted fields: commas and doubled quotes inside, line breaks inside read as LF.
      {"\"x,y\",\"say \"\"hi\"\"\",\"\"\n", {{"x,y", "say \"hi\"", ""}}},
      {"\"one\r\ntwo\",b\r\n\"three\rfour\nfive\"\n", {{"one\ntwo", "b"}, {"three\nfour\nfive"}}},
      // Unquoted fields keep quotes and blanks; a trailing comma gives an empty last field.
      {" a\"b ,c,\n", {{" a\"b ", "c", ""}}},
      // A bare CR ends a row; empty lines and empty rows are skipped.
      {"a\rb\r\n\r\n\n\rc\n", {{"a"}, {"b"}, {"c"}}},
      {"", {}},
      {"\n\n", {}},
      // A byte-order mark at the start is skipped, anywhere else it is data.
      {"\xEF\xBB\xBFName,x\n\xEF\xBB\xBFy\n", {{"Name", "x"}, {"\xEF\xBB\xBFy"}}},
      // Faults name the line and the column: a byte after a closing quote, a quote never closed.
      {"ok\n\"a\"b,c\n", {{"ok"}, {"!input(2, 4) Error: \",\" or line break expected after a closing quote"}}},
      {"a,\"open\nstill\n", {{"!input(1, 3) Error: quoted field not closed"}}},
      {"a\n\"x\nlong\"y\n", {{"a"}, {"!input(3, 6) Error: \",\" or line break expected after a closing quote"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(readAll(c.content), c.rows);
  }
}

TEST(CsvReader, KeepsTheRawBytesOfEveryRow) {
  // Line breaks inside quoted fields stay as they were; the row's own line end is left out; the
  // byte-order mark stays with the first row.
  std::vector<std::string> raws;
  readAll("\xEF\xBB\xBF\"h\",x\r\n\"a\r\nb\",\"c\nd\",e\r\nf\rg\n", &raws);
  EXPECT_EQ(raws, (std::vector<std::string>{"\xEF\xBB\xBF\"h\",x", "\"a\r\nb\",\"c\nd\",e", "f", "g"}));
}

TEST(CsvReader, KeepsOnlyTheChosenFieldAndTellsWholeLines) {
  TempDir dir;
  CsvReader reader;
  ASSERT_TRUE(openCsvReader(reader, writeFile(dir.file("t.csv"), "a,\"b\"\"\",c\nd,e\rf,g\n")));
  reader.keepField = 1;
  CsvRow row;
  ASSERT_TRUE(readCsvRow(reader, row));
  EXPECT_EQ(row.fieldCount, 3u);
  EXPECT_EQ(row.texts[0], "");
  EXPECT_EQ(row.texts[1], "b\"");
  EXPECT_TRUE(row.wholeLines);
  // A row that ends at a bare CR, and the one after it, do not stand on whole lines.
  ASSERT_TRUE(readCsvRow(reader, row));
  EXPECT_FALSE(row.wholeLines);
  ASSERT_TRUE(readCsvRow(reader, row));
  EXPECT_EQ(row.texts[1], "g");
  EXPECT_EQ(row.lineNumber, 2);
  EXPECT_FALSE(row.wholeLines);
  EXPECT_FALSE(readCsvRow(reader, row));
}

// A reader started on a chunk of a pass in which no line begins (it lies inside a long line) has
// nothing to read there: it reads no further bytes, as if a line began where the chunk ends.
TEST(CsvReader, AChunkInWhichNoLineBeginsIsNotReadOn) {
  TempDir dir;
  const ScanFile file = openScanFile(writeFile(dir.file("t.csv"), "h\n" + std::string(200000, 'x') + "\na,b\n"));
  CsvReader reader;
  reader.chunkSize = 100;
  reader.rowsEnd = 1100;
  startCsvReader(reader, file, {1000, 1100, false}, {0, 0, 1});
  EXPECT_EQ(reader.startLineCount, 0u);
  EXPECT_TRUE(restartCsvReader(reader, {0, 0, 1}));  // it has not gone on to another chunk
  CsvRow row;
  EXPECT_FALSE(readCsvRow(reader, row));
}

}  // namespace
