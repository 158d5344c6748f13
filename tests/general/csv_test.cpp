/*
 * Pins the exact bytes of CSV output, first for a single escaped field and then for whole rows
 * that pass through an output file and are read back.
 */
#include "general/csv.h"

#include <gtest/gtest.h>

#include <string>

#include "support/support.h"

namespace {

TEST(CsvTest, EscapeCsvField) {
  struct Case {
    std::string field;
    std::string written;
  };
  const Case cases[] = {
      {"abc", "abc"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"line1\nline2", "\"line1\nline2\""},
      {"a\r\nb", "\"a\r\nb\""},
      {"line1\rline2", "\"line1\rline2\""},
      {"\r", "\"\r\""},
      {" x\t", " x\t"},
      {"", ""},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(escapeCsvField(c.field), c.written) << c.field;
}

TEST(CsvTest, RowStylesWrittenToAFile) {
  TempDir dir;
  const std::string path = dir.file("rows.csv");
  OutputFile file;
  openOutputFile(file, path);
  commaJoinedRow(file, {"Timestamp", "Computer", "Rule"});
  // The terminated style puts a comma after the last field too, and the flag turns escaping on.
  // Without it, commas and line breaks inside a field go out bare, so "a,b" and "c" read back as
  // three fields.
  commaTerminatedRow(file, {"Timestamp", "Computer", "Rule"}, false);
  commaTerminatedRow(file, {"a,b", "", "say \"hi\""}, true);
  commaTerminatedRow(file, {"", "", ""}, true);
  commaTerminatedRow(file, {"x\ny", "\r"}, false);
  commaJoinedRow(file, {"a,b", "", "c"}, true);
  commaJoinedRow(file, {"a,b", "c"}, false);
  int64_t size = closeOutputFile(file);
  std::string expected =
      "Timestamp,Computer,Rule\r\n"
      "Timestamp,Computer,Rule,\r\n"
      "\"a,b\",,\"say \"\"hi\"\"\",\r\n"
      ",,,\r\n"
      "x\ny,\r,\r\n"
      "\"a,b\",,c\r\n"
      "a,b,c\r\n";
  EXPECT_EQ(readFile(path), expected);
  EXPECT_EQ(size, static_cast<int64_t>(expected.size()));
}

}  // namespace
