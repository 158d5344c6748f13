#include "commands/process/timeline_suspicious_processes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

TEST(ParseHexPid, AcceptsPrefixesDigitsAndUnderscores) {
  struct Case {
    std::string text;
    std::optional<int64_t> expected;
  };
  const Case cases[] = {
      {"0x1F4", 500},
      {"0X1f4", 500},
      {"#ff", 255},
      {"1F4", 500},
      {"0x0", 0},
      {"0x1_F4", 500},
      {"_1_", 1},
      {"0x7FFFFFFFFFFFFFFF", INT64_MAX},
      {"0x0000000000000000001", 1},  // leading zeros do not count against the range
      {"", std::nullopt},
      {"0x", std::nullopt},
      {"#", std::nullopt},
      {"0x_", std::nullopt},
      {"zz", std::nullopt},
      {"-1", std::nullopt},
      {"0x1F4 ", std::nullopt},
      {" 0x1F4", std::nullopt},
      {"0x0x1", std::nullopt},
      {"#0x1", std::nullopt},
      {"0x8000000000000000", std::nullopt},  // beyond the signed range: a failed read, not a wrap
      {"0xFFFFFFFFFFFFFFFF", std::nullopt},
      {"0x10000000000000000", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseHexPid(c.text), c.expected) << "text: \"" << c.text << "\"";
  }
}

TEST(SplitHashes, TakesTheFourNamesExactly) {
  struct Case {
    std::string hashes;
    HashCells expected;  // MD5, SHA1, SHA256, IMPHASH
  };
  const Case cases[] = {
      {"MD5=AB,SHA256=CD", {"AB", "", "CD", ""}},
      {"SHA1=S,MD5=M,SHA256=X,IMPHASH=I", {"M", "S", "X", "I"}},
      {"md5=AB", {"", "", "", ""}},
      {"MD5=AB, SHA1=EF", {"AB", "", "", ""}},   // a blank after the comma makes another name
      {"MD5 =AB", {"", "", "", ""}},
      {"MD5=AB=X", {"AB", "", "", ""}},          // only the second part is the value
      {"MD5=A,MD5=B", {"B", "", "", ""}},        // a later piece overwrites
      {"MD5=", {"", "", "", ""}},
      {"MD5,SHA1=EF", {"", "EF", "", ""}},       // a name without "=" is ignored
      {"IMPHASH", {"", "", "", ""}},
      {"SHA256=CD,,=Z,OTHER=Q", {"", "", "CD", ""}},
      {"", {"", "", "", ""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(splitHashes(c.hashes), c.expected) << "hashes: \"" << c.hashes << "\"";
  }
}
