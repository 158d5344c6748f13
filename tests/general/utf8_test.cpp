#include "general/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, LeadingCharactersNeverCutACharacter) {
  struct Case {
    std::string text;
    size_t count;
    std::string expected;
  } cases[] = {
      {"abcdef", 3, "abc"},
      {"ab", 5, "ab"},
      {"", 2, ""},
      {"abc", 0, ""},
      {"\xC3\xA9t\xC3\xA9", 2, "\xC3\xA9t"},
      {"\xF0\x9F\x98\x80\xE2\x82\xAC!", 2, "\xF0\x9F\x98\x80\xE2\x82\xAC"},
      // A byte that is not part of a character counts as one, a cut sequence too.
      {"\xFF\xC3\xA9\x80x", 3, "\xFF\xC3\xA9\x80"},
      {"\xE2\x82!", 2, "\xE2\x82"},
  };
  for (const Case& c : cases) EXPECT_EQ(leadingCharacters(c.text, c.count), c.expected) << c.text;
}

}  // namespace
