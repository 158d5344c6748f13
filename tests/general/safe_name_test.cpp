#include "general/safe_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SafeNameTest, UnsafeBytesBecomeUnderscores) {
  EXPECT_EQ(safePathComponent(std::string("a/b\\c\0d\te\x1b" "f\x7fg\x1fh", 15)), "a_b_c_d_e_f_g_h");
  // Printable bytes, the high half included, stay as they are.
  EXPECT_EQ(safePathComponent("..:* ü\x80\xff"), "..:* ü\x80\xff");
}

TEST(SafeNameTest, NamesTooLongForAFileNameKeepTheirStartAndGetAHash) {
  const std::string suffix = "-DornavelResults.jsonl";
  const std::string fits(255 - suffix.size(), 'n');
  EXPECT_EQ(fittedFileName(fits, suffix), fits + suffix);
  const std::string longer = fits + "x";
  const std::string fitted = fittedFileName(longer, suffix);
  EXPECT_EQ(fitted.size(), 255u);
  EXPECT_TRUE(fitted.starts_with(fits.substr(0, 200)));
  EXPECT_TRUE(fitted.ends_with(suffix));
  // The same name gives the same file name; names that differ anywhere give different ones.
  EXPECT_EQ(fittedFileName(longer, suffix), fitted);
  EXPECT_NE(fittedFileName(fits + "y", suffix), fitted);
  std::string otherStart = longer;
  otherStart.front() = 'y';
  EXPECT_NE(fittedFileName(otherStart, suffix), fitted);
  EXPECT_NE(fittedFileName(std::string(5000, 'n'), suffix), fittedFileName(std::string(5001, 'n'), suffix));
  // The cut never falls inside a character: a name of two-byte characters keeps whole ones.
  std::string accents;
  while (accents.size() < 300) accents += "é";
  const std::string cut = fittedFileName(accents, ".txt");
  EXPECT_LE(cut.size(), 255u);
  const std::string start = cut.substr(0, cut.size() - 4 - 17);
  EXPECT_EQ(start.size() % 2, 0u);
  EXPECT_TRUE(accents.starts_with(start));
  EXPECT_EQ(cut[start.size()], '-');
}

}  // namespace
