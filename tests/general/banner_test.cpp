/*
 * Checks the start-up logo byte by byte and the text that launching writes to a redirected output.
 * The shape test splits the logo into lines and decodes the six art rows to code points, because
 * their width in characters differs from their width in bytes.
 */
#include "general/banner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "general/console.h"
#include "support/support.h"

namespace {

// Decodes well-formed UTF-8; the banner is our own constant, so no validation is needed.
std::vector<char32_t> codePoints(const std::string& line) {
  std::vector<char32_t> points;
  for (size_t i = 0; i < line.size();) {
    unsigned char lead = static_cast<unsigned char>(line[i]);
    size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // For the bytes E2 95 97, length is 3 and the mask 0x0F leaves 2; adding six bits twice gives
    // 0x95, then 0x2557.
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(line[i + k]) & 0x3F);
    points.push_back(cp);
    i += length;
  }
  return points;
}

TEST(BannerTest, ShapeOfTheLogo) {
  const std::string& logo = outputLogo();
  // Six rows of 25 make 150 characters: 136 box characters of three bytes and 14 spaces are 422
  // bytes, plus 20 for the credit and 7 line ends.
  EXPECT_EQ(logo.size(), 449u);
  ASSERT_EQ(logo.back(), '\n');
  auto lines = splitLines(logo);
  ASSERT_EQ(lines.size(), 7u);
  for (size_t row = 0; row < 6; ++row) {
    auto points = codePoints(lines[row]);
    EXPECT_EQ(points.size(), 25u) << "line " << row + 1;
    for (char32_t cp : points) {
      EXPECT_TRUE(cp == U' ' || (cp >= 0x2550 && cp <= 0x2569)) << "line " << row + 1 << " U+" << std::hex
                                                                 << static_cast<uint32_t>(cp);
    }
  }
  const std::string& credit = lines[6];
  EXPECT_EQ(credit.size(), 20u);
  EXPECT_EQ(credit.substr(0, 2), "  ");
  for (char c : credit) EXPECT_TRUE(c >= 0x20 && c < 0x7F);
}

TEST(BannerTest, RedirectedOutputIsTheLogoAndAnEmptyLine) {
  if (stdoutIsTerminal()) GTEST_SKIP() << "standard output is a terminal, colours would be written";
  testing::internal::CaptureStdout();
  outputLaunchBanner(false);
  outputLaunchBanner(true);
  // Buffered text must reach standard output before the capture ends.
  flushOut();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), outputLogo() + "\n");
}

}  // namespace
