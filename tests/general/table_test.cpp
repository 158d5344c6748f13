#include "general/table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "general/console.h"
#include "support/capture.h"
#include "support/support.h"

namespace {

using Lines = std::vector<std::string>;

std::string reset(const std::string& text) { return text + "\x1b[0m"; }

// Code points of a line of box drawing and ASCII (no combining marks in these tables).
size_t codePoints(const std::string& line) {
  size_t count = 0;
  for (unsigned char c : line) count += (c & 0xC0) != 0x80;
  return count;
}

class TableOutputTest : public testing::Test {
 protected:
  void SetUp() override {
    if (stdoutIsTerminal()) GTEST_SKIP() << "standard output is a terminal, colours would be written";
  }
};

TEST(TableTest, ColumnSizes) {
  struct Case {
    std::vector<int> natural;
    int width;
    std::vector<int> sizes;
  };
  const Case cases[] = {
      {{3, 4}, 80, {3, 4}},                       // fits: natural sizes
      {{10, 50, 40}, 80, {10, 30, 30}},           // the two largest lowered to share the rest
      {{5, 100, 100}, 80, {5, 32, 33}},           // the right one of equal columns takes the remainder
      {{100, 100}, 80, {36, 37}},                 // even the smallest does not fit: equal shares
      {{30, 30, 30}, 56, {15, 15, 16}},
      {{20, 60, 60, 10}, 80, {19, 19, 19, 10}},   // three lowered, the smallest keeps its size
      {{100}, 80, {76}},
      {{30, 30, 30}, 10, {1, 1, 1}},              // too narrow: every column keeps one character
      {{}, 80, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(computeColumnSizes(c.natural, c.width), c.sizes) << "width " << c.width;
  }
}

TEST(TableTest, WordWrap) {
  struct Case {
    std::string text;
    int size;
    Lines lines;
  };
  const std::string accented = "e\xcc\x81";  // e and a combining acute: one character
  const Case cases[] = {
      {"", 5, {reset("")}},
      {"abcdefghijkl", 5, {reset("abcde"), reset("fghij"), reset("kl")}},
      {"hello world foo", 11, {reset("hello world"), reset("foo")}},
      {"ab  ", 5, {reset("ab")}},                    // white space after the last word is dropped
      {"  ab", 5, {reset("  ab")}},                  // leading white space counts and stays
      {"a\tb\r\nc", 9, {reset("a\tb\r\nc")}},        // white space between words kept as it is
      {"aaa bbb", 3, {reset("aaa"), reset("bbb")}},  // the blank before a moved word is dropped
      // A cut word follows the previous word without the white space, whose length still counts.
      {"ab abcdefgh", 5, {reset("abab"), reset("cdefg"), reset("h")}},
      {accented + accented + accented, 3, {reset(accented + accented + accented)}},
      {"\x1b[1mab\x1b[0m cd", 5, {reset("\x1b[1mab\x1b[0m cd")}},  // escapes take no width
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wrapCell(c.text, c.size), c.lines) << c.text;
  }
}

TEST(TableTest, WrappedLinesStartWithTheStyleInForce) {
  struct Case {
    std::string text;
    int size;
    Lines lines;
  };
  const Case cases[] = {
      {"\x1b[31mabc def\x1b[0m", 3, {reset("\x1b[31mabc"), reset("\x1b[31mdef\x1b[0m")}},
      {"\x1b[33mabcdef", 3, {reset("\x1b[33mabc"), reset("\x1b[33mdef")}},
      // A later style takes the place of the earlier one.
      {"\x1b[31mab\x1b[32mcd", 2, {reset("\x1b[31mab\x1b[32m"), reset("\x1b[32mcd")}},
      // After a reset no style is in force.
      {"\x1b[31mab\x1b[0m cd", 2, {reset("\x1b[31mab\x1b[0m"), reset("cd")}},
      {"\x1b[1mab\x1b[m cd", 2, {reset("\x1b[1mab\x1b[m"), reset("cd")}},
      // Other sequences are no style: they stay where they stand.
      {"\x1b[1mab \x1b]0;t\x07\x1b[2Jcd ef", 2,
       {reset("\x1b[1mab"), reset("\x1b[1m\x1b]0;t\x07\x1b[2Jcd"), reset("\x1b[1mef")}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wrapCell(c.text, c.size), c.lines) << c.text;
  }
}

TEST(TableTest, ManyStylesInOneCellWrapInLinearSize) {
  std::string text;
  for (int k = 0; k < 3000; ++k) text += "\x1b[38;5;" + std::to_string(k % 256) + "mabc";
  const Lines lines = wrapCell(text, 10);
  ASSERT_EQ(lines.size(), 900u);
  size_t bytes = 0;
  for (const std::string& line : lines) bytes += line.size();
  // Each line holds its own text and at most one carried style ahead of its reset code.
  EXPECT_LE(bytes, text.size() + lines.size() * (std::string("\x1b[38;5;255m").size() + 4));
  EXPECT_EQ(lines[1].rfind("\x1b[38;5;3mbc\x1b[38;5;4mabc", 0), 0u) << lines[1];
}

TEST_F(TableOutputTest, FramedTableWithAShortRow) {
  ConsoleTable table = {{"Name", "Count"}, {"alpha", "1"}, {"b"}};
  EXPECT_EQ(captured([&] { echoTable(table, 80, boxSeparators); }),
            "┌───────┬───────┐\n"
            "│ Name  │ Count │\n"
            "├───────┼───────┤\n"
            "│ alpha │ 1     │\n"
            "├───────┼───────┤\n"
            "│ b     │       │\n"
            "└───────┴───────┘\n");
}

TEST_F(TableOutputTest, ColouredCellsLoseTheirCodesWhenRedirected) {
  ConsoleTable table = {{"\x1b[31mred text\x1b[0m", "\x1b[36mlast\x1b[0m"}, {"\x1b[1mbold\x1b[0m", "x"}};
  EXPECT_EQ(captured([&] { echoTable(table, 80, boxSeparators); }),
            "┌──────────┬──────┐\n"
            "│ red text │ last │\n"
            "├──────────┼──────┤\n"
            "│ \x1b[1mbold     │ x    │\n"
            "└──────────┴──────┘\n");
  // A coloured cell that wraps is coloured on every line: none of its codes reach the file.
  std::string out = captured([] {
    echoTable({{"\x1b[32m" + std::string(30, 'g') + "\x1b[0m", "y"}}, 20, boxSeparators);
  });
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  EXPECT_EQ(out,
            "┌──────────────┬───┐\n"
            "│ gggggggggggg │ y │\n"
            "│ gggggggggggg │   │\n"
            "│ gggggg       │   │\n"
            "└──────────────┴───┘\n");
}

TEST_F(TableOutputTest, ColouredCellsKeepTheSeparatorsOfTheirText) {
  // Only the separators that the table puts between the cells are the frame's: "│ " and "│" in a
  // cell are its text, whatever its colour and column.
  ConsoleTable table = {{"\x1b[31mevil│ .example\x1b[0m", "\x1b[31mRule│ X\x1b[0m"},
                        {"\x1b[32m│ │ x\x1b[0m", "\x1b[33ma│b\x1b[0m"},
                        {"\x1b[36m│\x1b[0m", "\x1b[36m│ \x1b[0m"}};
  EXPECT_EQ(captured([&] { echoTable(table, 80, boxSeparators); }),
            "┌──────────────────┬───────────┐\n"
            "│ evil│ .example   │ Rule│ X   │\n"
            "├──────────────────┼───────────┤\n"
            "│ │ │ x            │ a│b       │\n"
            "├──────────────────┼───────────┤\n"
            "│ │                │ │         │\n"
            "└──────────────────┴───────────┘\n");
  // Wrapped, the cell keeps them on every line.
  const ConsoleTable wrapped = {{"\x1b[33mevil│ .example\x1b[0m", "\x1b[33mRule│ X\x1b[0m"}};
  EXPECT_EQ(captured([&] { echoTable(wrapped, 22, boxSeparators); }),
            "┌──────────┬─────────┐\n"
            "│ evil│    │ Rule│ X │\n"
            "│ .example │         │\n"
            "└──────────┴─────────┘\n");
}

TEST_F(TableOutputTest, StyledWrites) {
  EXPECT_EQ(captured([] { stdoutStyledWrite("\x1b[1mbo\x1b[0mld │ "); }), "\x1b[1mbold │ ");
  EXPECT_EQ(captured([] { stdoutStyledWrite("\x1b[32mok\x1b[32m\x1b[0m  │ "); }), "ok  │ ");
  EXPECT_EQ(captured([] { stdoutStyledWrite("\x1b[33mend  "); }), "end  ");
  EXPECT_EQ(captured([] { colorWrite(ConsoleColor::Red, "\x1b[31m", "\x1b[31ma\x1b[0m │ "); }), "a │ ");
}

TEST_F(TableOutputTest, LinesHaveTheComputedWidth) {
  ConsoleTable table = {{"Computer", "Tactic", "Technique"},
                        {"host-1", std::string(60, 't'), "Command and Scripting Interpreter: PowerShell"},
                        {"host-2", "e\xcc\x81 combined", "short"}};
  for (int width : {140, 80, 40}) {
    auto lines = splitLines(captured([&] { echoTable(table, width, boxSeparators); }));
    ASSERT_FALSE(lines.empty());
    // At 140 the natural sizes fit; narrower tables are squeezed to exactly the width.
    size_t expected = width == 140 ? 8 + 60 + 45 + 3 * 2 + 4 : static_cast<size_t>(width);
    for (const std::string& line : lines) {
      size_t marks = 0;
      for (size_t pos = line.find("\xcc\x81"); pos != std::string::npos; pos = line.find("\xcc\x81", pos + 1)) ++marks;
      EXPECT_EQ(codePoints(line) - marks, expected) << "width " << width << ": " << line;
    }
  }
}

TEST_F(TableOutputTest, DegenerateTables) {
  EXPECT_EQ(captured([] { echoTable({}, 80, boxSeparators); }), "");
  EXPECT_EQ(captured([] { echoTable({{}, {}}, 80, boxSeparators); }), "");
  // A console narrower than the table still ends, one character per column.
  auto lines = splitLines(captured([] { echoTable({{"abc", "de", "f"}}, 3, boxSeparators); }));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "┌───┬───┬───┐");
  EXPECT_EQ(lines[1], "│ a │ d │ f │");
  EXPECT_EQ(lines[3], "│ c │   │   │");
}

}  // namespace
