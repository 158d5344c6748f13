#include "general/regex.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "general/errors.h"

namespace {

TEST(RegexTest, SearchFindsAMatchAnywhereAnchoredOnlyAtTheStart) {
  Regex digits = compileRegex("[0-9]+");
  EXPECT_TRUE(regexSearch(digits, "abc123"));
  EXPECT_FALSE(regexMatchAnchored(digits, "abc123"));
  EXPECT_TRUE(regexMatchAnchored(digits, "123abc"));
  EXPECT_FALSE(regexSearch(digits, ""));
  EXPECT_FALSE(regexMatchAnchored(digits, ""));
  // The same compiled pattern gives the same answers when run again.
  EXPECT_TRUE(regexSearch(digits, "x9"));
  EXPECT_FALSE(regexMatchAnchored(digits, "x9"));
}

TEST(RegexTest, DefaultOptionSemantics) {
  Regex whole = compileRegex("^abc$");
  EXPECT_TRUE(regexSearch(whole, "abc"));
  EXPECT_TRUE(regexSearch(whole, "abc\n"));     // "$" also before a final line feed
  EXPECT_FALSE(regexSearch(whole, "abc\n\n"));  // but only the final one
  EXPECT_FALSE(regexSearch(whole, "x\nabc"));   // "^" only at the start: no multi-line mode
  EXPECT_FALSE(regexSearch(whole, "ABC"));      // case-sensitive by default

  Regex caseless = compileRegex("(?i)^ff0[0-9a-f]:");
  EXPECT_TRUE(regexSearch(caseless, "FF0E::1"));
  EXPECT_TRUE(regexMatchAnchored(caseless, "ff02::"));
  EXPECT_FALSE(regexSearch(caseless, "fe80::"));
}

TEST(RegexTest, SubjectsAreBytes) {
  // A NUL byte is an ordinary byte and the whole length is searched.
  EXPECT_TRUE(regexSearch(compileRegex("b$"), std::string("a\0b", 3)));
  EXPECT_FALSE(regexSearch(compileRegex("^a$"), std::string("a\0", 2)));
  // No UTF mode: invalid UTF-8 is searched as bytes, and non-ASCII bytes are no word characters.
  EXPECT_TRUE(regexSearch(compileRegex("^\\W\\w$"), "\xff" "a"));
  EXPECT_TRUE(regexSearch(compileRegex("x"), "\xc3\x28x"));
}

TEST(RegexTest, OneCompiledPatternServesSeveralThreads) {
  const Regex digits = compileRegex("^[0-9]+$");
  std::vector<int> wrong(4, 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < wrong.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20000; ++i) {
        const bool digitsOnly = (i + static_cast<int>(t)) % 2 == 0;
        const std::string subject = std::string(digitsOnly ? "" : "x").append(std::to_string(i));
        if (regexSearch(digits, subject) != digitsOnly) ++wrong[t];
        if (regexMatchAnchored(digits, subject) != digitsOnly) ++wrong[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(RegexTest, MovedRegexKeepsItsPatternAndEmptyOneMatchesNothing) {
  Regex source = compileRegex("a");
  const Regex moved = std::move(source);
  EXPECT_TRUE(regexSearch(moved, "xa"));
  EXPECT_FALSE(regexSearch(Regex{}, ""));
  EXPECT_FALSE(regexMatchAnchored(Regex{}, "a"));
}

TEST(RegexTest, APatternThatDoesNotCompileIsReported) {
  EXPECT_THROW(compileRegex("(unclosed"), UnhandledError);
}

}  // namespace
