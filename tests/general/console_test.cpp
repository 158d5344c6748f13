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
      {"\x9b\xc2\xc2\x9b\xc2", "\x9b\xc2\\x9b\xc2"},                     // lone bytes are no characters
  };
  for (const Case& c : cases) {
    std::string shown = "kept:";
    appendEscapedControls(shown, c.text);
    EXPECT_EQ(shown, "kept:" + c.shown) << c.text;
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
