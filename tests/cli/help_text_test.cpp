#include "cli/help_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/command.h"
#include "commands/logon/stack_logons.h"

namespace {

const CommandEntry& stackLogonsCommand = dispatchStackLogons;
const std::string helpTemplate = "$command $args\n${doc}Options:\n$options";
const HelpLayout routedHelp{helpTemplate, "", false, false};

TEST(CommandHelpText, StackLogonsAtWidth80) {
  const std::string expected =
      "Usage:\n"
      "  stack-logons [REQUIRED,optional-params]\n"
      "stack logons by target user, target computer, source IP address and source\n"
      "computer\n"
      "Options:\n"
      "  -h, --help                                   print this help message and exit\n"
      "  --help-syntax                                advanced: prepend,plurals,..\n"
      "  --version                  bool    false     print version\n"
      "  -l, --localSrcIpAddresses  bool    false     include results when the source\n"
      "                                               IP address is local\n"
      "  -o=, --output=             string  \"\"        save results to a CSV file\n"
      "  -q, --quiet                bool    false     do not display the launch banner\n"
      "  -t=, --timeline=           string  REQUIRED  Dornavel JSONL timeline (profile:\n"
      "                                               any besides all-field-info*)\n";
  EXPECT_EQ(commandHelpText(stackLogonsCommand.definition(), routedHelp, 80), expected);
}

TEST(CommandHelpText, ComprehensiveBlockAtWidth80) {
  const std::string expected =
      "  stack-logons [REQUIRED,optional-params]\n"
      "    stack logons by target user, target computer, source IP address and source\n"
      "    computer\n"
      "  Options:\n"
      "      --version                  bool    false     print version\n"
      "      -l, --localSrcIpAddresses  bool    false     include results when the\n"
      "                                                   source IP address is local\n"
      "      -o=, --output=             string  \"\"        save results to a CSV file\n"
      "      -q, --quiet                bool    false     do not display the launch\n"
      "                                                   banner\n"
      "      -t=, --timeline=           string  REQUIRED  Dornavel JSONL timeline\n"
      "                                                   (profile: any besides\n"
      "                                                   all-field-info*)\n";
  EXPECT_EQ(commandHelpText(stackLogonsCommand.definition(), HelpLayout{helpTemplate, "  ", true, true}, 80), expected);
}

TEST(CommandHelpText, NarrowKeepsSixteenColumnsAndWideWrapsNothing) {
  // Width 50: the description column would be 3 wide, so it gets the minimum of 16.
  const std::string narrow =
      "Usage:\n"
      "  stack-logons [REQUIRED,optional-params]\n"
      "stack logons by target user, target computer,\n"
      "source IP address and source computer\n"
      "Options:\n"
      "  -h, --help                                   print this help\n"
      "                                               message and exit\n"
      "  --help-syntax                                advanced:\n"
      "                                               prepend,plurals,..\n"
      "  --version                  bool    false     print version\n"
      "  -l, --localSrcIpAddresses  bool    false     include results\n"
      "                                               when the source\n"
      "                                               IP address is\n"
      "                                               local\n"
      "  -o=, --output=             string  \"\"        save results to\n"
      "                                               a CSV file\n"
      "  -q, --quiet                bool    false     do not display\n"
      "                                               the launch\n"
      "                                               banner\n"
      "  -t=, --timeline=           string  REQUIRED  Dornavel JSONL\n"
      "                                               timeline\n"
      "                                               (profile: any\n"
      "                                               besides\n"
      "                                               all-field-info*)\n";
  EXPECT_EQ(commandHelpText(stackLogonsCommand.definition(), routedHelp, 50), narrow);
  const std::string wide = commandHelpText(stackLogonsCommand.definition(), routedHelp, 130);
  EXPECT_NE(wide.find("\nstack logons by target user, target computer, source IP address and source computer\n"),
            std::string::npos);
  EXPECT_NE(wide.find("  -t=, --timeline=           string  REQUIRED  Dornavel JSONL timeline (profile: any besides "
                      "all-field-info*)\n"),
            std::string::npos);
  EXPECT_EQ(std::count(wide.begin(), wide.end(), '\n'), 11);
}

TEST(CommandHelpText, DefaultsAreQuotedAndEscaped) {
  const CommandDefinition command{"odd",
                         "doc",
                         {
                             {"text", 's', OptionType::String, false, "h", false, "a\"b'c\\d\te\x1b\x01\x7f\xc3", 0},
                             {"number", 'r', OptionType::Int, false, "h", false, "", -12},
                             {"on", 'n', OptionType::Bool, false, "h", true, "", 0},
                         }};
  const std::string text = commandHelpText(command, routedHelp, 80);
  EXPECT_NE(text.find("  string  \"a\\\"b\\'c\\\\d\\te\\e\\x01\\x7F\\xC3\"  h\n"), std::string::npos) << text;
  EXPECT_NE(text.find("-r=, --number=  int     -12 "), std::string::npos) << text;
  EXPECT_NE(text.find("-n, --on        bool    true "), std::string::npos) << text;
}

TEST(WrapWords, GreedyAndWordsKeptWhole) {
  EXPECT_EQ(wrapWords("aa bb cc", 5), (std::vector<std::string>{"aa bb", "cc"}));
  EXPECT_EQ(wrapWords("aa bb cc", 4), (std::vector<std::string>{"aa", "bb", "cc"}));
  EXPECT_EQ(wrapWords("averylongword b", 4), (std::vector<std::string>{"averylongword", "b"}));
  EXPECT_EQ(wrapWords("a b", 0), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(wrapWords("", 10).empty());
}

}  // namespace
