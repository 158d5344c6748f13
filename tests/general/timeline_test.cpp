#include "general/timeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "general/errors.h"
#include "support/support.h"

namespace {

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

TEST(LineReaderTest, SplitsOnLineFeedAndCrLf) {
  using V = std::vector<std::string>;
  EXPECT_EQ(allLines(""), V{});
  EXPECT_EQ(allLines("a"), V{"a"});
  EXPECT_EQ(allLines("a\n"), V{"a"});
  EXPECT_EQ(allLines("a\r\nb\r\n"), (V{"a", "b"}));
  EXPECT_EQ(allLines("\n\nx"), (V{"", "", "x"}));
  EXPECT_EQ(allLines("a\rb\n"), V{"a\rb"});
  EXPECT_EQ(allLines(std::string("a\0b\nc", 5)), (V{std::string("a\0b", 3), "c"}));
}

TEST(LineReaderTest, LinesLongerThanTheBuffer) {
  std::string longLine(5u << 20, 'x');
  auto lines = allLines("short\n" + longLine + "\nend");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], longLine);
  EXPECT_EQ(lines[2], "end");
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

TEST(CountLines, CountsLineFeedsPlusOne) {
  struct Case {
    std::string content;
    int64_t count;
  } cases[] = {{"", 1}, {"a", 1}, {"a\n", 2}, {"a\r\nb\r\n", 3}, {std::string(200000, '\n'), 200001}};
  TempDir dir;
  for (const auto& c : cases) EXPECT_EQ(countLinesInTimeline(writeFile(dir.file("count"), c.content)), c.count);
}

TEST(FileTests, OnlyRegularFilesExist) {
  TempDir dir;
  const std::string path = writeFile(dir.file("exists"), "x");
  EXPECT_TRUE(fileExists(path));
  EXPECT_FALSE(fileExists(dir.path));
  EXPECT_FALSE(fileExists(path + ".missing"));
}

}  // namespace
