#include "general/timeline.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "general/errors.h"
#include "general/output_file.h"

namespace {

std::string tempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("brenok-unit-" + std::to_string(getpid()) + "-" + name)).string();
}

std::string writeTemp(const std::string& name, const std::string& content) {
  std::string path = tempPath(name);
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

std::vector<std::string> allLines(const std::string& content) {
  std::string path = writeTemp("lines", content);
  LineReader reader;
  openLineReader(reader, path);
  std::vector<std::string> lines;
  std::string_view line;
  while (nextLine(reader, line)) lines.emplace_back(line);
  std::filesystem::remove(path);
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
  for (const auto& c : cases) {
    std::string path = writeTemp("count", c.content);
    EXPECT_EQ(countLinesInTimeline(path), c.count);
    std::filesystem::remove(path);
  }
}

TEST(FileTests, OnlyRegularFilesExist) {
  std::string path = writeTemp("exists", "x");
  EXPECT_TRUE(fileExists(path));
  EXPECT_FALSE(fileExists(std::filesystem::temp_directory_path().string()));
  EXPECT_FALSE(fileExists(path + ".missing"));
  std::filesystem::remove(path);
}

TEST(OutputFileTest, WritesEverythingAndReportsTheSize) {
  std::string path = tempPath("out");
  OutputFile file;
  openOutputFile(file, path);
  std::string big(3u << 20, 'y');
  writeText(file, "head\r\n");
  writeText(file, big);
  EXPECT_EQ(closeOutputFile(file), static_cast<int64_t>(6 + big.size()));
  EXPECT_EQ(std::filesystem::file_size(path), 6 + big.size());
  std::filesystem::remove(path);
}

TEST(OutputFileTest, FailuresAreReported) {
  OutputFile file;
  EXPECT_THROW(openOutputFile(file, "/nonexistent-dir/out.csv"), UnhandledError);
  if (std::filesystem::exists("/dev/full")) {
    openOutputFile(file, "/dev/full");
    writeText(file, "data");
    try {
      closeOutputFile(file);
      FAIL();
    } catch (const UnhandledError& e) {
      EXPECT_STREQ(e.what(), "cannot write: /dev/full");
      EXPECT_EQ(e.kind, "IOError");
    }
  }
}

TEST(OutputFileTest, AnUnfinishedFileKeepsWhatWasWritten) {
  std::string path = tempPath("partial");
  {
    OutputFile file;
    openOutputFile(file, path);
    writeText(file, "kept");
  }
  std::ifstream in(path, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "kept");
  std::filesystem::remove(path);
}

}  // namespace
