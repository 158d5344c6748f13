#include "commands/indicators/indicator_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "general/errors.h"

namespace {

std::string tempPath(const std::string& name) {
  return ::testing::TempDir() + "indicator_list_" + name;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// The lines of a list file, sorted, each checked to end with CR LF.
std::vector<std::string> sortedLines(const std::string& content) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < content.size()) {
    const size_t end = content.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "unterminated line in " << content;
    if (end == std::string::npos) break;
    lines.push_back(content.substr(start, end - start));
    start = end + 2;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(IndicatorSet, KeepsEachExactValueOnceAndRefusesLineBreaks) {
  IndicatorSet set;
  EXPECT_TRUE(addIndicator(set, "a.example"));
  EXPECT_TRUE(addIndicator(set, "a.example"));
  EXPECT_TRUE(addIndicator(set, "A.example"));
  EXPECT_TRUE(addIndicator(set, ""));
  EXPECT_TRUE(addIndicator(set, std::string_view{}));  // an absent member reads as a view without data
  EXPECT_FALSE(addIndicator(set, "evil\r\nline"));
  EXPECT_FALSE(addIndicator(set, "x\n"));
  EXPECT_FALSE(addIndicator(set, "\r"));
  EXPECT_EQ(indicatorCount(set), 3u);
}

TEST(IndicatorSet, StaysExactWhileTheTableGrows) {
  IndicatorSet set;
  for (int round = 0; round < 2; ++round) {
    // Short values such as addresses and long ones such as SHA256 hashes.
    for (int n = 0; n < 5000; ++n) {
      EXPECT_TRUE(addIndicator(set, "value-" + std::to_string(n)));
      EXPECT_TRUE(addIndicator(set, std::string(40, 'h') + std::to_string(n)));
    }
  }
  ASSERT_EQ(indicatorCount(set), 10000u);
  std::vector<std::string> values;
  for (size_t index = 0; index < indicatorCount(set); ++index) values.emplace_back(indicatorAt(set, index));
  std::sort(values.begin(), values.end());
  EXPECT_EQ(std::unique(values.begin(), values.end()), values.end());
  EXPECT_TRUE(std::binary_search(values.begin(), values.end(), "value-0"));
  EXPECT_TRUE(std::binary_search(values.begin(), values.end(), std::string(40, 'h') + "4999"));
}

TEST(WriteIndicatorList, WritesValuesWithCrLfAndReturnsTheSize) {
  const std::string path = tempPath("three.txt");
  // Longer old content must not survive.
  std::ofstream(path, std::ios::binary) << std::string(200, 'x');
  IndicatorSet set;
  addIndicator(set, "0123456789");
  addIndicator(set, "0123456789a");
  addIndicator(set, "0123456789ab");
  addIndicator(set, "");
  EXPECT_EQ(writeIndicatorList(path, set), 41);
  const std::string content = slurp(path);
  EXPECT_EQ(content.size(), 41u);
  EXPECT_EQ(sortedLines(content), (std::vector<std::string>{"", "0123456789", "0123456789a", "0123456789ab"}));
  std::remove(path.c_str());
}

TEST(WriteIndicatorList, AnEmptyFirstValueIsAnEmptyLine) {
  // The empty value is the first one stored, so it owns no bytes at all.
  const std::string path = tempPath("empty-value.txt");
  IndicatorSet set;
  addIndicator(set, std::string_view{});
  addIndicator(set, "a");
  EXPECT_EQ(writeIndicatorList(path, set), 5);
  EXPECT_EQ(slurp(path), "\r\na\r\n");
  std::remove(path.c_str());
}

TEST(WriteIndicatorList, EmptySetGivesAnEmptyFile) {
  const std::string path = tempPath("empty.txt");
  std::ofstream(path, std::ios::binary) << "old\r\n";
  EXPECT_EQ(writeIndicatorList(path, IndicatorSet{}), 0);
  EXPECT_EQ(slurp(path), "");
  std::remove(path.c_str());
}

TEST(WriteIndicatorList, UnopenablePathRaisesIOError) {
  const std::string path = tempPath("missing-dir/list.txt");
  try {
    writeIndicatorList(path, IndicatorSet{});
    FAIL() << "no error raised";
  } catch (const UnhandledError& error) {
    EXPECT_EQ(std::string(error.what()), "cannot open: " + path);
    EXPECT_EQ(error.kind, "IOError");
  }
}

}  // namespace
