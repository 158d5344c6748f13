/*
 * Checks line reading, line counting and tail reading on files with awkward ends: a missing last
 * line feed, CR LF, zero bytes, and lines beyond a buffer or a limit. Test content is written to a
 * file in a temporary directory first, since the functions under test take paths. allLines drains
 * a reader into a vector, and the tail test uses that result as its yardstick, so a change in how
 * the reader splits lines also shifts what the tail must return.
 */
#include "general/timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "general/errors.h"
#include "general/json.h"
#include "support/support.h"

namespace {

// Each view is copied into a string before the next read, so the result does not depend on the
// reader's storage. The directory outlives the loop and is removed on return.
std::vector<std::string> allLines(const std::string& content) {
  TempDir dir;
  const std::string path = writeFile(dir.file("lines"), content);
  LineReader reader;
  openLineReader(reader, path);
  std::vector<std::string> lines;
  std::string_view line;
  while (nextLine(reader, line)) lines.emplace_back(line);
  return lines;
}

// A carriage return is dropped only right before a line feed, so "a\rb" stays one line. A final
// line feed opens no further line: "a\n" gives one line, while "\n\nx" gives two empty ones and
// "x".
TEST(LineReaderTest, SplitsOnLineFeedAndCrLf) {
  using V = std::vector<std::string>;
  EXPECT_EQ(allLines(""), V{});
  EXPECT_EQ(allLines("a"), V{"a"});
  EXPECT_EQ(allLines("a\n"), V{"a"});
  EXPECT_EQ(allLines("a\r\nb\r\n"), (V{"a", "b"}));
  EXPECT_EQ(allLines("\n\nx"), (V{"", "", "x"}));
  EXPECT_EQ(allLines("a\rb\n"), V{"a\rb"});
  // The explicit lengths keep the zero byte; built from the bare literal, the string would end at
  // "a".
  EXPECT_EQ(allLines(std::string("a\0b\nc", 5)), (V{std::string("a\0b", 3), "c"}));
}

TEST(LineReaderTest, LinesLongerThanTheBuffer) {
  std::string longLine(5u << 20, 'x');
  auto lines = allLines("short\n" + longLine + "\nend");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], longLine);
  EXPECT_EQ(lines[2], "end");
}

TEST(LineReaderTest, ALineLongerThanTheLimitEndsTheReadingWithItsNumber) {
  const size_t bigLimit = (1u << 20) + 100;  // beyond the first buffer, so that it has to grow
  struct Case {
    std::string content;
    size_t limit;
    size_t linesRead;  // before the refusal
    int64_t refusedLine;  // 0: none
  } cases[] = {
      {"12345678\n12345678", 8, 2, 0},
      {"12345678\r\n", 8, 1, 0},  // the line end does not count
      {"123456789\nshort\n", 8, 0, 1},
      {"ok\n123456789", 8, 1, 2},  // the last line, without a line feed
      {"ok\nok\n" + std::string(3u << 20, 'x') + "\n", 8, 2, 3},  // refused before its end is read
      {std::string(bigLimit, 'x') + "\r\nend", bigLimit, 2, 0},
      {"ok\n" + std::string(bigLimit + 1, 'x'), bigLimit, 1, 2},
      {"ok\n" + std::string(6u << 20, 'x'), bigLimit, 1, 2},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string path = writeFile(dir.file("long"), c.content);
    LineReader reader;
    openLineReader(reader, path, c.limit);
    // Counted outside the try block, so that the lines delivered before a refusal can be checked
    // as well.
    size_t read = 0;
    std::string_view line;
    try {
      while (nextLine(reader, line)) ++read;
      // Reached only when the reader came to the end without throwing, so a case that expects a
      // refusal fails here.
      EXPECT_EQ(c.refusedLine, 0) << "nothing refused in case " << &c - cases;
    } catch (const UnhandledError& e) {
      EXPECT_EQ(std::string(e.what()), "line " + std::to_string(c.refusedLine) + " of " + path + " is longer than " +
                                           std::to_string(c.limit) + " bytes");
      EXPECT_EQ(e.kind, "LineTooLongError");
    }
    EXPECT_EQ(read, c.linesRead) << "case " << &c - cases;
    // For the limit 8 the bound is 1,048,576 bytes plus padding; for bigLimit it is 1,048,678 plus
    // padding, the 2 leaving room for CR LF. The 6 MiB line must therefore be refused without
    // being buffered whole.
    EXPECT_LE(reader.bufferSize, std::max<size_t>(c.limit + 2, 1u << 20) + simdjson::SIMDJSON_PADDING);
  }
}

TEST(LineReaderTest, MissingFileIsAnIOError) {
  LineReader reader;
  try {
    openLineReader(reader, "/nonexistent/x.jsonl");
    FAIL();
  } catch (const UnhandledError& e) {
    EXPECT_STREQ(e.what(), "cannot open: /nonexistent/x.jsonl");
    EXPECT_EQ(e.kind, "IOError");
  }
}

// The count differs from what the line reader delivers: an empty file counts 1 though it yields no
// line, and "a\n" counts 2 though it yields one.
TEST(CountLines, CountsLineFeedsPlusOne) {
  struct Case {
    std::string content;
    int64_t count;
  } cases[] = {{"", 1}, {"a", 1}, {"a\n", 2}, {"a\r\nb\r\n", 3}, {std::string(200000, '\n'), 200001}};
  TempDir dir;
  for (const auto& c : cases) EXPECT_EQ(countLinesInTimeline(writeFile(dir.file("count"), c.content)), c.count);
}

TEST(TimelineTailTest, AgreesWithTheLineReader) {
  const std::string longLine(200000, 'y');  // longer than one backward read
  // No case is empty, because back() on the empty vector that allLines would return is undefined.
  const std::string cases[] = {"a",      "a\n",          "a\r\nb\r\n", "a\nb",          "a\n\n",
                               "a\nb\r", "x\n" + longLine, "\n" + longLine + "\r\n", longLine};
  for (const std::string& content : cases) {
    SCOPED_TRACE(content.substr(0, 12));
    TempDir dir;
    TimelineTail tail = readTimelineTail(writeFile(dir.file("tail"), content));
    EXPECT_EQ(tail.lastLine, allLines(content).back());
    EXPECT_EQ(tail.endsWithLineFeed, content.ends_with('\n'));
  }
}

TEST(TimelineTailTest, ALastLineTooLongForTheReaderIsNotRead) {
  TempDir dir;
  const std::string path = writeFile(dir.file("tail"), "{}\n");
  // The three bytes kept in front are "{}" and its line feed, so the last line is exactly one byte
  // over the limit.
  std::filesystem::resize_file(path, 3 + maxLineLength + 1);  // a sparse last line of zero bytes
  TimelineTail tail = readTimelineTail(path);
  EXPECT_EQ(tail.lastLine, "");
  EXPECT_FALSE(tail.endsWithLineFeed);
}

TEST(FileTests, OnlyRegularFilesExist) {
  TempDir dir;
  const std::string path = writeFile(dir.file("exists"), "x");
  EXPECT_TRUE(fileExists(path));
  EXPECT_FALSE(fileExists(dir.path));
  EXPECT_FALSE(fileExists(path + ".missing"));
}

}  // namespace
