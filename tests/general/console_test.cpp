#include "general/console.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(ConsoleTest, EscapedControls) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"", ""},
      {"C:\\Windows\\System32\tcmd.exe /c \"x\"", "C:\\Windows\\System32\tcmd.exe /c \"x\""},  // TAB stays
      {"PC\x1b]0;owned\x07!", "PC\\x1b]0;owned\\x07!"},                 // a window title
      {"a\x1b[2Jb\x1b[31m", "a\\x1b[2Jb\\x1b[31m"},                     // clear screen, colour
      {"\0\x01\n\r\x1f\x7f"s, "\\x00\\x01\\x0a\\x0d\\x1f\\x7f"},       // C0 bounds, NUL, line ends, DEL
      {"\xc2\x80x\xc2\x9b" "2J\xc2\x9f", "\\x80x\\x9b2J\\x9f"},        // C1 as UTF-8: one escape each
      {"\xc2\xa0\xc3\xa9\xe2\x80\x9b", "\xc2\xa0\xc3\xa9\xe2\x80\x9b"},  // U+00A0, U+00E9, U+201B stay
  };
  for (const Case& c : cases) {
    std::string shown = "kept:";
    appendEscapedControls(shown, c.text);
    EXPECT_EQ(shown, "kept:" + c.shown) << c.text;
  }
}

TEST(ConsoleTest, BytesOutsideACharacterAreEscapedWhenATerminalCouldTakeThemForC1) {
  // A byte 80 to 9F that is part of no character is a C1 control to a terminal in 8-bit mode;
  // any other byte of invalid UTF-8 keeps its value, and characters keep all their bytes.
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"a\x9b" "2J\x80\x9f", "a\\x9b2J\\x80\\x9f"},            // lone bytes at both ends of the range
      {"\xa0\xbf\xff\xfe\xf5", "\xa0\xbf\xff\xfe\xf5"},          // other lone bytes stay
      {"\x9b\xc2\xc2\x9b\xc2", "\\x9b\xc2\\x9b\xc2"},            // a lead before a character, a lead at the end
      {"\xe2\x80x\xf0\x9f\x98", "\xe2\\x80x\xf0\\x9f\\x98"},     // truncated sequences: the leads stay
      {"\xc0\x9b\xe0\x82\x9b\xc1\xbf", "\xc0\\x9b\xe0\\x82\\x9b\xc1\xbf"},  // overlong ESC, U+009B, DEL
      {"\xed\xa0\x80\xed\xbf\xbf", "\xed\xa0\\x80\xed\xbf\xbf"},  // surrogates
      {"\xf4\x90\x80\xbf", "\xf4\\x90\\x80\xbf"},                // beyond U+10FFFF
      // U+201B, a box-drawing line and an emoji hold bytes 80 to 9F as continuations.
      {"\xe2\x80\x9b\xe2\x94\x82\xf0\x9f\x98\x80", "\xe2\x80\x9b\xe2\x94\x82\xf0\x9f\x98\x80"},
  };
  for (const Case& c : cases) {
    std::string shown;
    appendEscapedControls(shown, c.text);
    EXPECT_EQ(shown, c.shown) << c.text;
  }
}

TEST(ConsoleTest, RedirectedOutputKeepsTheBytes) {
  if (stdoutIsTerminal()) GTEST_SKIP() << "standard output is a terminal";
  const std::string text = "PC\x1b]0;owned\x07\xc2\x9b" "2J\n";
  EXPECT_EQ(consoleText(text), text);
  std::string line = "1 | ";
  appendConsoleText(line, text);
  EXPECT_EQ(line, "1 | " + text);
}

}  // namespace
