#include "commands/artefacts/script_block_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// Scanning runs from left to right. A backslash that starts no known sequence is copied alone, and
// the next character is then looked at afresh; this is why the second of two backslashes can still
// pair with a following t or n. Both \r\n and a bare \n become CR LF.
TEST(ScriptText, UnescapesFourSequencesOnly) {
  struct Case {
    std::string part;
    std::string text;
  } cases[] = {
      {"A\\r\\nB", "A\r\nB"},
      {"A\\nB", "A\r\nB"},
      {"\\tC", "\tC"},
      {"\\\"D\\\"", "\"D\""},
      {"a\\rb", "a\\rb"},        // backslash r alone stays
      {"a\\\\b", "a\\\\b"},      // two backslashes stay
      {"C:\\\\temp", "C:\\\temp"},  // ... but the second may start a sequence
      {"\\\\n", "\\\r\n"},       // the second backslash starts a sequence
      {"\\r\\r\\n", "\\r\r\n"},
      {"end\\", "end\\"},
      {"\\x\\", "\\x\\"},
      {"", ""},
  };
  for (const auto& c : cases) {
    // The starting text shows that the function appends and leaves what is already there.
    std::string out = "prefix:";
    appendScriptText(out, c.part);
    EXPECT_EQ(out, "prefix:" + c.text) << c.part;
  }
}

// Slashes, backslashes, colons, spaces and NUL bytes become underscores while dots stay, so
// "../../id" turns into ".._.._id" and holds no separator.
TEST(ScriptText, FileNameKeepsEveryComponentInsideTheDirectory) {
  EXPECT_EQ(scriptFileName("2023-05-06 07:08:09.123 +09:00", "WS01", "0a1b2c3d-0000-4000-8000-000000000001"),
            "WS01-2023-05-06_07_08_09.123_+09_00-0a1b2c3d-0000-4000-8000-000000000001.txt");
  EXPECT_EQ(scriptFileName("t/1", "..\\x", "../../id"), ".._x-t_1-.._.._id.txt");
  // The length 13 is given because the literal contains a NUL byte, at which a plain conversion
  // would stop.
  EXPECT_EQ(scriptFileName("t", std::string("summary.csv\0x", 13), "id"), "summary.csv_x-t-id.txt");
}

TEST(ScriptBlockSummary, RuleTitlesAreQuotedEscapedAndLoseTheirBraces) {
  struct Case {
    std::vector<std::string> titles;
    std::string cell;
  } cases[] = {
      {{"A", "B"}, R"("A", "B")"},
      {{"a\\b}"}, R"("a\\b")"},
      {{"{x}", "say \"hi\" it's"}, R"("x", "say \"hi\" it\'s")"},
      {{"\a\b\t\n\v\f\r\x1b"}, R"("\a\b\t\n\v\f\r\e")"},
      {{std::string("\x01\x7f\x00", 3)}, R"("\x01\x7F\x00")"},
      {{"検知 ✓"}, "\"検知 ✓\""},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ruleTitlesText(c.titles), c.cell);
}

TEST(ScriptBlockSummary, HighestLevelAndItsColour) {
  EXPECT_EQ(calcMaxAlert(levelBit("med") | levelBit("crit")), "crit");
  EXPECT_EQ(calcMaxAlert(levelBit("info") | levelBit("low")), "low");
  // Level names are case-sensitive: "High" adds no known level, which leaves "N/A".
  EXPECT_EQ(calcMaxAlert(levelBit("High")), "N/A");
  EXPECT_EQ(levelColourCode("crit"), "\x1b[31m");
  EXPECT_EQ(levelColourCode("high"), "\x1b[33m");
  EXPECT_EQ(levelColourCode("med"), "\x1b[36m");
  EXPECT_EQ(levelColourCode("low"), "\x1b[32m");
  EXPECT_EQ(levelColourCode("info"), "");
}

TEST(ScriptBlockRecordTest, PartsGoInNumberOrderAndARepeatedNumberCountsOnce) {
  struct Case {
    const char* name;
    std::vector<std::pair<int64_t, std::string>> parts;  // in order of arrival
    int64_t total;
    bool complete;  // holds every part from 1 to the total
    std::string script;
  } cases[] = {
      {"in order", {{1, "a"}, {2, "b"}, {3, "c"}}, 3, true, "abc"},
      {"last first", {{3, "c"}, {1, "a"}, {2, "b"}}, 3, true, "abc"},
      {"a gap", {{1, "a"}, {3, "c"}}, 3, false, "ac"},
      {"a repeated number keeps its first text", {{1, "a"}, {2, "b"}, {2, "B"}}, 2, true, "ab"},
      {"one text under two numbers", {{1, "x"}, {2, "x"}}, 2, true, "xx"},
      {"numbers outside the total are kept in order",
       {{5, "e"}, {0, "z"}, {-4, "n"}, {INT64_MAX, "m"}, {2, "b"}, {1, "a"}}, 2, true, "nzabem"},
      {"a total below 1 needs no part", {{7, "g"}}, 0, true, "g"},
      {"a huge total", {{1, "a"}}, INT64_MAX, false, "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptBlockRecord record;
    size_t distinct = 0;
    for (const auto& [number, text] : c.parts) distinct += addPart(record, number, text);
    EXPECT_EQ(holdsPartsUpTo(record, c.total), c.complete);
    EXPECT_EQ(partCount(record.numbers), distinct);
    EXPECT_EQ(takeScriptText(record), c.script);
    EXPECT_TRUE(record.parts.empty());
    // The numbers outlive the texts.
    for (const auto& part : c.parts) EXPECT_FALSE(addPart(record, part.first, "again"));
  }
}

TEST(ScriptBlockRecordTest, TheRowShowsTheBlockAsOfItsLastFinishing) {
  ScriptBlockRecord record;
  record.creationTime = "t0";
  record.computerName = "WS01";
  record.scriptBlockId = "id";
  record.levels = levelBit("high");
  addRuleTitle(record, "R");
  addPart(record, 1, "one");
  addPart(record, 3, "three");
  addRuleTitle(record, "R");
  addRuleTitle(record, "one");  // a title is not a part of the same bytes
  noteSummary(record, "C:\\s.ps1", 3);
  record.levels |= levelBit("crit");
  addRuleTitle(record, "later");
  addPart(record, 2, "two");
  EXPECT_EQ(buildSummaryRecord(record), (RowTable{"t0", "WS01", "id", "C:\\s.ps1", "2/3", "high", R"("R", "one")"}));
}

TEST(ScriptText, NoTwoBlocksShareAFileName) {
  FileNames names;
  const std::string longId(300, 'i');
  const std::string shortened = scriptFileName("t", "c", longId);
  ASSERT_EQ(shortened.size(), 255u);
  const std::string shortId = shortened.substr(4, shortened.size() - 8);
  struct Case {
    std::string timestamp, computer, id;
    std::string name;
  } cases[] = {
      {"t", "c", "a/b", "c-t-a_b.txt"},
      {"t", "c", "a_b", "c-t-a_b-2.txt"},
      {"t", "c", "a\\b", "c-t-a_b-3.txt"},
      {"t", "c", "a_b-4", "c-t-a_b-4.txt"},  // a name of its own that a copy number would give
      {"t", "c", "a\x01" "b", "c-t-a_b-5.txt"},
      {"t", "c", longId, shortened},
      // An id whose name is the shortened one, and a second block of the long id.
      {"t", "c", shortId, scriptFileName("t", "c", shortId, 2)},
      {"t", "c", longId, scriptFileName("t", "c", longId, 2)},
      {"t:1", "c", "a/b", "c-t_1-a_b.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(uniqueScriptFileName(names, c.timestamp, c.computer, c.id), c.name) << c.id;
}

}  // namespace
