/*
 * Checks the set that collects indicators and the list file written from it. addIndicator stores a
 * value once and refuses texts with line breaks, because a break inside a value would split its
 * line in the file. writeIndicatorList then replaces the file with one CR LF line per value and
 * returns the size in bytes.
 */
#include "commands/indicators/indicator_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "general/errors.h"
#include "support/support.h"

namespace {

// The lines of a list file, sorted; every line must end with CR LF.
std::vector<std::string> sortedLines(const std::string& content) {
  // EXPECT is needed here because the ASSERT macros return without a value, which does not compile
  // in a function that returns one.
  EXPECT_TRUE(content.empty() || content.ends_with("\r\n")) << "unterminated line in " << content;
  std::vector<std::string> lines = splitLines(content, "\r\n");
  // Sorting keeps the comparison independent of the order in which the set hands out its values.
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(IndicatorSet, KeepsEachExactValueOnceAndRefusesLineBreaks) {
  IndicatorSet set;
  EXPECT_TRUE(addIndicator(set, "a.example"));
  // A repeated value also returns true: the result says that the value is acceptable, not that it
  // is new.
  EXPECT_TRUE(addIndicator(set, "a.example"));
  EXPECT_TRUE(addIndicator(set, "A.example"));
  EXPECT_TRUE(addIndicator(set, ""));
  EXPECT_TRUE(addIndicator(set, std::string_view{}));  // an absent member reads as a view without data
  EXPECT_FALSE(addIndicator(set, "evil\r\nline"));
  EXPECT_FALSE(addIndicator(set, "x\n"));
  EXPECT_FALSE(addIndicator(set, "\r"));
  // The three are "a.example", "A.example" and the empty value, which was added twice.
  EXPECT_EQ(indicatorCount(set), 3u);
}

TEST(IndicatorSet, StaysExactWhileTheTableGrows) {
  IndicatorSet set;
  // The second round adds the same 10000 values again, so a value lost from the lookup while the
  // table grew would show up as a duplicate.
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
  // std::unique compares neighbours, so it finds every duplicate only because the values were
  // sorted first.
  EXPECT_EQ(std::unique(values.begin(), values.end()), values.end());
  EXPECT_TRUE(std::binary_search(values.begin(), values.end(), "value-0"));
  EXPECT_TRUE(std::binary_search(values.begin(), values.end(), std::string(40, 'h') + "4999"));
}

TEST(WriteIndicatorList, WritesValuesWithCrLfAndReturnsTheSize) {
  TempDir dir;
  // Longer old content must not survive.
  const std::string path = writeFile(dir.file("three.txt"), std::string(200, 'x'));
  IndicatorSet set;
  addIndicator(set, "0123456789");
  addIndicator(set, "0123456789a");
  addIndicator(set, "0123456789ab");
  addIndicator(set, "");
  // The values take 10 + 11 + 12 + 0 = 33 bytes and four line ends add 8, which makes 41.
  EXPECT_EQ(writeIndicatorList(path, set), 41);
  const std::string content = readFile(path);
  EXPECT_EQ(content.size(), 41u);
  EXPECT_EQ(sortedLines(content), (std::vector<std::string>{"", "0123456789", "0123456789a", "0123456789ab"}));
}

TEST(WriteIndicatorList, AnEmptyFirstValueIsAnEmptyLine) {
  // The empty value is the first one stored, so it owns no bytes at all.
  TempDir dir;
  const std::string path = dir.file("empty-value.txt");
  IndicatorSet set;
  addIndicator(set, std::string_view{});
  addIndicator(set, "a");
  EXPECT_EQ(writeIndicatorList(path, set), 5);
  EXPECT_EQ(readFile(path), "\r\na\r\n");
}

TEST(WriteIndicatorList, EmptySetGivesAnEmptyFile) {
  TempDir dir;
  const std::string path = writeFile(dir.file("empty.txt"), "old\r\n");
  // Even without values the file is opened and its old content cut away.
  EXPECT_EQ(writeIndicatorList(path, IndicatorSet{}), 0);
  EXPECT_EQ(readFile(path), "");
}

TEST(WriteIndicatorList, UnopenablePathRaisesIOError) {
  TempDir dir;
  const std::string path = dir.file("missing-dir/list.txt");
  try {
    writeIndicatorList(path, IndicatorSet{});
    FAIL() << "no error raised";
  } catch (const UnhandledError& error) {
    EXPECT_EQ(std::string(error.what()), "cannot open: " + path);
    EXPECT_EQ(error.kind, "IOError");
  }
}

}  // namespace
