/*
 * Checks formatPercentage against fixed texts: four significant digits with trailing zeros kept,
 * so 25 is written as 25.00, and exponent notation for a value as small as 3.333e-05.
 */
#include "commands/timelines/unlisted_files.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatPercentage, WritesFourSignificantDigitsAndKeepsTrailingZeros) {
  const std::pair<double, std::string> cases[] = {
      {1.0 / 4 * 100, "25.00"},      {4.0 / 4 * 100, "100.0"},      {1.0 / 16 * 100, "6.250"},
      {1.0 / 3 * 100, "33.33"},      {2.0 / 3 * 100, "66.67"},      {1.0 / 8 * 100, "12.50"},
      {999.0 / 1000 * 100, "99.90"}, {1.0 / 1600 * 100, "0.06250"}, {1.0 / 3000000 * 100, "3.333e-05"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(formatPercentage(value), text);
}

}  // namespace
