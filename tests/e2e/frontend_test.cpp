// The command front end end to end: routes, sub-command and option reports, help texts, exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// This text ends its lines with CR LF while the sub-command list between the head and the tail
// ends its lines with a bare LF. The tests compare bytes, so an editor or formatter that unifies
// the line ends breaks every case that expects the whole usage.
const std::string usageHead =
    "Version: 2.3.0 MIRVAL Christmas Release\r\n"
    "Usage: brenok <COMMAND>\r\n"
    "\r\n"
    "Commands:\r\n";

// Opens with an empty line that closes the sub-command list, so neither list may end with one of
// its own. The vt-hash-lookup example is split over two literals only in the source; the compiler
// joins them into one line. The double space after vt-domain-lookup is part of the expected
// output.
const std::string usageTail =
    "\r\n"
    "Command help: brenok help <COMMAND>\r\n"
    "\r\n"
    "Examples:\r\n"
    "  extract-scriptblocks -t ../dornavel/timeline.jsonl [--level low] -o scriptblock-logs\r\n"
    "  list-domains -t ../dornavel/timeline.jsonl -o domains.txt\r\n"
    "  list-hashes -t ../dornavel/case-1.jsonl -o case-1\r\n"
    "  list-ip-addresses -t ../dornavel/timeline.jsonl -o ipAddresses.txt\r\n"
    "  list-undetected-evtx -t ../dornavel/timeline.csv -e ../dornavel-sample-evtx\r\n"
    "  list-unused-rules -t ../dornavel/timeline.csv -r ../dornavel/rules\r\n"
    "  split-csv-timeline -t ../dornavel/timeline.csv [--makeMultiline] -o case-1-csv\r\n"
    "  split-json-timeline -t ../dornavel/timeline.jsonl -o case-1-json\r\n"
    "  stack-logons -t ../dornavel/timeline.jsonl -o logons.csv\r\n"
    "  sysmon-process-tree -t ../dornavel/timeline.jsonl -p <Process GUID> [-o process-tree.txt]\r\n"
    "  timeline-logon -t ../dornavel/timeline.jsonl -o logon-timeline.csv\r\n"
    "  timeline-partition-diagnostic -t ../dornavel/timeline.jsonl -o partition-diagnostic-timeline.csv\r\n"
    "  timeline-suspicious-processes -t ../dornavel/timeline.jsonl [--level medium] [-o suspicious-processes.csv]\r\n"
    "  ttp-summary -t ../dornavel/timeline.jsonl -o ttp-summary.csv\r\n"
    "  ttp-visualize -t ../dornavel/timeline.jsonl -o mitre-attack-navigator.json\r\n"
    "  vt-domain-lookup  -a <API-KEY> --domainList domains.txt -r 1000 -o results.csv --jsonOutput responses.json\r\n"
    "  vt-hash-lookup -a <API-KEY> --hashList case-1-MD5-hashes.txt -r 1000 -o results.csv --jsonOutput "
    "responses.json\r\n"
    "  vt-ip-lookup -a <API-KEY> --ipList ipAddresses.txt -r 1000 -o results.csv --jsonOutput responses.json\r\n";

// The sub-command list at width 80.
const std::string commands80 =
    "  help                           print comprehensive or per-cmd help\n"
    "  extract-scriptblocks           extract and reassemble PowerShell EID 4104\n"
    "                                 script block logs\n"
    "  list-domains                   create a list of unique domains to be used with\n"
    "                                 vt-domain-lookup\n"
    "  list-hashes                    create a list of process hashes to be used with\n"
    "                                 vt-hash-lookup\n"
    "  list-ip-addresses              create a list of unique target and/or source IP\n"
    "                                 addresses to be used with vt-ip-lookup\n"
    "  list-undetected-evtx           create a list of undetected evtx files\n"
    "  list-unused-rules              create a list of unused sigma rules\n"
    "  split-csv-timeline             split up a large CSV file into smaller ones\n"
    "                                 based on the computer name\n"
    "  split-json-timeline            split up a large JSONL timeline into smaller\n"
    "                                 ones based on the computer name\n"
    "  stack-logons                   stack logons by target user, target computer,\n"
    "                                 source IP address and source computer\n"
    "  sysmon-process-tree            output the process tree of a certain process\n"
    "  timeline-logon                 create a CSV timeline of logon events\n"
    "  timeline-partition-diagnostic  create a CSV timeline of partition diagnostic\n"
    "                                 events\n"
    "  timeline-suspicious-processes  create a CSV timeline of suspicious processes\n"
    "  ttp-summary                    summarize tactics and techniques found in each\n"
    "                                 computer\n"
    "  ttp-visualize                  extract TTPs and create a JSON file to\n"
    "                                 visualize in MITRE ATT&CK Navigator\n"
    "  vt-domain-lookup               look up a list of domains on VirusTotal\n"
    "  vt-hash-lookup                 look up a list of hashes on VirusTotal\n"
    "  vt-ip-lookup                   look up a list of IP addresses on VirusTotal\n";

// The same at width 100: descriptions up to 67 characters stay on one line.
const std::string commands100 =
    "  help                           print comprehensive or per-cmd help\n"
    "  extract-scriptblocks           extract and reassemble PowerShell EID 4104 script block logs\n"
    "  list-domains                   create a list of unique domains to be used with vt-domain-lookup\n"
    "  list-hashes                    create a list of process hashes to be used with vt-hash-lookup\n"
    "  list-ip-addresses              create a list of unique target and/or source IP addresses to be\n"
    "                                 used with vt-ip-lookup\n"
    "  list-undetected-evtx           create a list of undetected evtx files\n"
    "  list-unused-rules              create a list of unused sigma rules\n"
    "  split-csv-timeline             split up a large CSV file into smaller ones based on the computer\n"
    "                                 name\n"
    "  split-json-timeline            split up a large JSONL timeline into smaller ones based on the\n"
    "                                 computer name\n"
    "  stack-logons                   stack logons by target user, target computer, source IP address and\n"
    "                                 source computer\n"
    "  sysmon-process-tree            output the process tree of a certain process\n"
    "  timeline-logon                 create a CSV timeline of logon events\n"
    "  timeline-partition-diagnostic  create a CSV timeline of partition diagnostic events\n"
    "  timeline-suspicious-processes  create a CSV timeline of suspicious processes\n"
    "  ttp-summary                    summarize tactics and techniques found in each computer\n"
    "  ttp-visualize                  extract TTPs and create a JSON file to visualize in MITRE ATT&CK\n"
    "                                 Navigator\n"
    "  vt-domain-lookup               look up a list of domains on VirusTotal\n"
    "  vt-hash-lookup                 look up a list of hashes on VirusTotal\n"
    "  vt-ip-lookup                   look up a list of IP addresses on VirusTotal\n";

// Globals of one source file are initialised in the order of their definitions, so this must stay
// below the three strings that it joins. Moved above them, it would be built from strings that are
// not constructed yet.
const std::string usage80 = usageHead + commands80 + usageTail;

// The order is the one of the usage list, without its first row, help. ComprehensiveHelp pairs
// these names with the help blocks by position, so a new sub-command has to be inserted here at
// the same place as in the program's table, and the fixed index 8 for stack-logons must move with
// it.
const std::vector<std::string> subcommandsInTableOrder = {
    "extract-scriptblocks", "list-domains",        "list-hashes",    "list-ip-addresses",
    "list-undetected-evtx", "list-unused-rules",   "split-csv-timeline", "split-json-timeline",
    "stack-logons",         "sysmon-process-tree", "timeline-logon", "timeline-partition-diagnostic",
    "timeline-suspicious-processes", "ttp-summary", "ttp-visualize",  "vt-domain-lookup",
    "vt-hash-lookup",       "vt-ip-lookup"};

// Expects `suggestions` as the finished text between the tab and the empty line: several names are
// separated by one space, in the order in which the program prints them. An empty string selects
// the sentence for a word that resembles nothing. The parentheses around the conditional are
// needed because + binds tighter than ?:.
std::string unknownReport(const std::string& word, const std::string& suggestions) {
  return "Unknown subcommand \"" + word + "\".  " +
         (suggestions.empty() ? "It is not similar to defined subcommands.\n\n"
                              : "Maybe you meant one of:\n\t" + suggestions + "\n\n") +
         "Run again with subcommand \"help\" for detailed usage.\n";
}

// Writes the names in the order given, one per line with an indent of two, so the caller must pass
// them as the program sorts them. That order is alphabetical with help among the others: for an
// empty word it stands between extract-scriptblocks and list-domains, not first as in the usage.
std::string ambiguousReport(const std::string& word, const std::vector<std::string>& names) {
  std::string text = "Ambiguous subcommand \"" + word + "\" matches:\n";
  for (const auto& name : names) text += "  " + name + "\n";
  return text + "Run with no-argument or \"help\" for more details.\n";
}

// The complete set of names that start with "list", in report order. The prefixes "l" and "list"
// match exactly these five, so a new command starting with "l" changes the reports of both.
const std::vector<std::string> listCommands = {"list-domains", "list-hashes", "list-ip-addresses",
                                               "list-undetected-evtx", "list-unused-rules"};

// One run and its complete expected result. The rows are brace-initialised by position, so the
// order of the members is part of how the tables are written; exchanging `out` and `err` would
// still compile and turn the expectations round.
struct Expected {
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int code;
};

// Runs the rows one after the other, each in a new process, so that no row depends on an earlier
// one. The checks are EXPECT and not ASSERT: a row that fails does not hide the result of the rows
// after it.
void expectRuns(const std::vector<Expected>& cases) {
  for (const Expected& c : cases) {
    const RunResult r = runBrenok(c.args);
    // All rows fail at the same source lines, so the argument list is attached to each message to
    // tell which one it was. PrintToString quotes the strings, which keeps an empty argument or
    // one with spaces visible.
    const std::string label = ::testing::PrintToString(c.args);
    EXPECT_EQ(r.out, c.out) << label;
    EXPECT_EQ(r.err, c.err) << label;
    EXPECT_EQ(r.code, c.code) << label;
  }
}

// Passes on standard output alone; the exit code and standard error are dropped. If the command
// failed, the result could be an empty string, and comparing two such results would prove nothing.
// Callers therefore also check some known piece of the text.
std::string helpOf(const std::string& command) { return runBrenok({command, "--help"}).out; }

TEST(FrontEnd, NoArgumentPrintsBannerThenUsageAndALineFeed) {
  const RunResult r = runBrenok({});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  // The 449-byte banner, its empty line, the usage and one more line feed; no colour when redirected.
  ASSERT_EQ(r.out.size(), 449 + 1 + usage80.size() + 1);
  // Offset 448 is the last byte of the 449-byte banner and 449 is the empty line, so both are line
  // feeds and the usage starts at 450. The size is asserted first because substr throws when its
  // start lies beyond the end of the text.
  EXPECT_EQ(r.out.substr(448, 2), "\n\n");
  EXPECT_EQ(r.out.substr(450), usage80 + "\n");
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

TEST(FrontEnd, TopLevelOptionsAndRoutes) {
  // This report serves as proof of routing: only when the word was resolved to a command and that
  // command parsed its own arguments can it complain about a timeline. The rows below use it for
  // every spelling that must reach stack-logons.
  const std::string missingTimeline =
      "Missing these REQUIRED parameters:\n  timeline\nRun command with --help for more details.\n";
  // The rows hold several rules. An exact name beats a longer one, so "--help" works although
  // help-syntax starts with it, while "--he" fits both and fails. "--" alone prints the usage with
  // one more line feed than "-h" does. In a sub-command name, the case after the first letter and
  // underscores do not matter and a unique prefix is enough: "stack-LOGONS", "stack" and
  // "stack_logon" all arrive at stack-logons.
  expectRuns({
      {{"-h"}, usage80, "", 0},
      {{"--help"}, usage80, "", 0},
      {{"--help=x"}, usage80, "", 0},  // a value given to help is ignored
      {{"--version"}, "2.3.0\n", "", 0},
      {{"--vers"}, "2.3.0\n", "", 0},
      {{"--"}, usage80 + "\n", "", 0},
      {{"--", "--"}, "", unknownReport("--", ""), 1},  // after "--" even "--" is the sub-command word
      {{"--he"}, "", "Ambiguous long option prefix \"he\" matches:\n  help\n  help-syntax \nRun with --help for more details.\n", 1},
      {{"-q", "stack-logons"}, "", "Unknown short option: \"q\"\n\nRun with --help for full usage.\n", 1},
      {{"--quiet"}, "", "Unknown long option: \"quiet\"\n\nRun with --help for full usage.\n", 1},
      {{"--vesion"}, "", "Unknown long option: \"vesion\"\n\nMaybe you meant one of:\n\tversion\n\nRun with --help for full usage.\n", 1},
      // The first sub-command name ends the top-level options; later arguments reach the command.
      {{"--", "stack-logons"}, "", missingTimeline, 1},
      {{"--", "stack-logons", "--vers"}, "2.3.0\n", "", 0},
      {{"stack-LOGONS"}, "", missingTimeline, 1},
      {{"stack"}, "", missingTimeline, 1},
      {{"stack_logon"}, "", missingTimeline, 1},
      {{"-", "--version"}, "2.3.0\n", "", 0},  // "-" is positional and parsing goes on
  });
}

TEST(FrontEnd, HelpTextsAndVersionOfACommand) {
  const std::string stackHelp = helpOf("stack-logons");
  // rfind with position 0 can match only at the start, which makes it a starts-with test. It also
  // shows that `stackHelp` holds real help before the rows below use it as their expected output.
  EXPECT_EQ(stackHelp.rfind("Usage:\n  stack-logons [REQUIRED,optional-params]\nstack logons by", 0), 0u);
  // Options are handled from left to right: "-h" before the unknown "--zz" still prints the help,
  // whereas OptionErrors has the reverse order and gets the error. After help, the next word is
  // taken as a sub-command name even when it looks like an option, so "--help" is reported as
  // unknown with help as the suggestion. An empty word is a prefix of every name and lists all
  // nineteen.
  expectRuns({
      {{"help", "stack"}, stackHelp, "", 0},
      {{"help", "stack-logons"}, stackHelp, "", 0},
      {{"help", "Stack_logonS"}, "", unknownReport("Stack_logonS", "stack-logons"), 1},
      {{"stack-logons", "-h"}, stackHelp, "", 0},
      {{"stack-logons", "-h", "--zz"}, stackHelp, "", 0},
      {{"stack-logons", "--help=x"}, stackHelp, "", 0},
      {{"stack-logons", "--vers"}, "2.3.0\n", "", 0},
      {{"vt-ip-lookup", "--version"}, "2.3.0\n", "", 0},
      {{"help", "--help"}, "", unknownReport("--help", "help"), 1},
      {{"help", "list"}, "", ambiguousReport("list", listCommands), 1},
      {{"help", ""}, "", ambiguousReport("", {"extract-scriptblocks", "help", "list-domains", "list-hashes",
                                              "list-ip-addresses", "list-undetected-evtx", "list-unused-rules",
                                              "split-csv-timeline", "split-json-timeline", "stack-logons",
                                              "sysmon-process-tree", "timeline-logon", "timeline-partition-diagnostic",
                                              "timeline-suspicious-processes", "ttp-summary", "ttp-visualize",
                                              "vt-domain-lookup", "vt-hash-lookup", "vt-ip-lookup"}),
       1},
  });
  // Every command's help through "help <prefix>" equals its own --help.
  for (const auto& name : subcommandsInTableOrder) {
    // Takes both routes to the same text for each of the eighteen commands. The exit code and the
    // search for the --version row are needed beside the comparison, because two empty outputs
    // would be equal too. The row is indented by two here and by six in the comprehensive help.
    const RunResult viaHelp = runBrenok({"help", name});
    EXPECT_EQ(viaHelp.code, 0) << name;
    EXPECT_EQ(viaHelp.out, helpOf(name)) << name;
    EXPECT_NE(viaHelp.out.find("\n  --version  "), std::string::npos) << name;
  }
  // The syntax sheet: the same text at the top level and in every command, and any unique prefix.
  const RunResult sheet = runBrenok({"--help-syntax"});
  EXPECT_EQ(sheet.code, 0);
  // A piece of the sheet's own content, so that the two equalities below cannot hold merely
  // because all three outputs are empty. They compare standard output only.
  EXPECT_NE(sheet.out.find("\"+=\""), std::string::npos);
  EXPECT_EQ(runBrenok({"stack-logons", "--help-s"}).out, sheet.out);
  EXPECT_EQ(runBrenok({"--help-syntax=x"}).out, sheet.out);
}

TEST(FrontEnd, ComprehensiveHelp) {
  const RunResult r = runBrenok({"help"});
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  const std::string header =
      "This is a multiple-dispatch command.  -h/--help/--help-syntax is available\n"
      "for top-level/all subcommands.  Usage is like:\n"
      "    brenok {SUBCMD} [subcommand-opts & args]\n"
      "where subcommand syntaxes are as follows:\n\n";
  // Must stop the test on failure: the next step cuts the text at the length of the header, and
  // substr throws when the output is shorter than that. The header includes the empty line before
  // the first block, so the split does not begin with an empty block.
  ASSERT_EQ(r.out.substr(0, header.size()), header);
  // Eighteen blocks in table order, one empty line between two blocks and none after the last.
  std::vector<std::string> blocks;
  std::string rest = r.out.substr(header.size());
  // Cuts at each empty line, keeping the first line feed as the end of the block and dropping the
  // second. With "a\n\nb\n" the match is at 1: the block is "a\n", the search goes on at offset 3
  // and "b\n" is left for the step after the loop.
  for (size_t pos; (pos = rest.find("\n\n")) != std::string::npos; rest = rest.substr(pos + 2)) {
    blocks.push_back(rest.substr(0, pos + 1));
  }
  // No empty line follows the last block, so the loop leaves it in `rest`. If the output did end
  // with an empty line, `rest` would be empty here and the count below would be nineteen instead
  // of eighteen.
  blocks.push_back(rest);
  // The loop below indexes both vectors with the same `i`, and blocks[8] is read after it, so a
  // wrong count has to end the test here.
  ASSERT_EQ(blocks.size(), subcommandsInTableOrder.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    const std::string& block = blocks[i];
    const std::string& name = subcommandsInTableOrder[i];
    // A block is the command's help in shortened form: the name is indented by two and the
    // description by four. --version is the first row of its options, while the "Usage:" heading
    // and the two help options are left out, which the next checks confirm.
    EXPECT_EQ(block.rfind("  " + name + " [REQUIRED,optional-params]\n    ", 0), 0u) << name;
    EXPECT_NE(block.find("\n  Options:\n      --version  "), std::string::npos) << name;
    EXPECT_EQ(block.find("Usage:"), std::string::npos) << name;
    EXPECT_EQ(block.find("-h, --help"), std::string::npos) << name;
    EXPECT_EQ(block.find("--help-syntax"), std::string::npos) << name;
    EXPECT_EQ(block.back(), '\n');
    // Each line of a block, wrapped ones included, carries the indent of two; a line shorter than
    // that compares unequal and fails as well.
    for (const std::string& line : splitLines(block)) EXPECT_EQ(line.compare(0, 2, "  "), 0) << name << ": " << line;
  }
  // Index 8 counts from zero, so this is the ninth name of the table, stack-logons. One block is
  // written out in full to fix what the searches above leave open: the column widths, the wrapping
  // of descriptions, the order of the rows and the way defaults and REQUIRED are shown.
  EXPECT_EQ(blocks[8],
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
            "                                                   all-field-info*)\n");
  // Other forms that reach it: a unique prefix, help help, and help with further arguments.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"h"}, {"he"}, {"help", "help"}, {"help", "stack-logons", "extra"},
                                             {"--", "help", "-x"}}) {
    // help shows a single command only when exactly one word follows it as a command name. With
    // two words, or with help itself as the word, the whole text appears again. The arguments are
    // printed on failure because all five forms share this line.
    EXPECT_EQ(runBrenok(args).out, r.out) << ::testing::PrintToString(args);
  }
}

TEST(FrontEnd, UnknownAndAmbiguousSubcommands) {
  // The first letter of a sub-command is compared with its case: "Stack-logons" is unknown but
  // near enough for a suggestion, "STACK-logons" is too far from any name. Where two names are
  // suggested, the nearer one comes first and not the alphabetically first: "jsv" is one letter
  // away from "csv" and two edits away from "json". An ambiguous word is reported before the
  // options after it are looked at, as "vt -h" shows.
  expectRuns({
      {{"stak-logons"}, "", unknownReport("stak-logons", "stack-logons"), 1},
      {{"Stack-logons"}, "", unknownReport("Stack-logons", "stack-logons"), 1},
      {{"STACK-logons"}, "", unknownReport("STACK-logons", ""), 1},
      {{"vt-hp-lookup", "-a", "x"}, "", unknownReport("vt-hp-lookup", "vt-ip-lookup vt-hash-lookup"), 1},
      {{"split-jsv-timeline"}, "", unknownReport("split-jsv-timeline", "split-csv-timeline split-json-timeline"), 1},
      {{"HELP"}, "", unknownReport("HELP", ""), 1},
      {{"-"}, "", unknownReport("-", ""), 1},
      {{"--", "stak-logons"}, "", unknownReport("stak-logons", "stack-logons"), 1},
      {{std::string(40, 'x')}, "", unknownReport(std::string(40, 'x'), ""), 1},
      {{"timeline"},
       "",
       ambiguousReport("timeline", {"timeline-logon", "timeline-partition-diagnostic", "timeline-suspicious-processes"}),
       1},
      {{"l"}, "", ambiguousReport("l", listCommands), 1},
      {{"--", "list"}, "", ambiguousReport("list", listCommands), 1},
      {{"vt", "-h"}, "", ambiguousReport("vt", {"vt-domain-lookup", "vt-hash-lookup", "vt-ip-lookup"}), 1},
      {{"sp"}, "", ambiguousReport("sp", {"split-csv-timeline", "split-json-timeline"}), 1},
      {{""},
       "",
       ambiguousReport("", {"extract-scriptblocks", "help", "list-domains", "list-hashes", "list-ip-addresses",
                            "list-undetected-evtx", "list-unused-rules", "split-csv-timeline", "split-json-timeline",
                            "stack-logons", "sysmon-process-tree", "timeline-logon", "timeline-partition-diagnostic",
                            "timeline-suspicious-processes", "ttp-summary", "ttp-visualize", "vt-domain-lookup",
                            "vt-hash-lookup", "vt-ip-lookup"}),
       1},
  });
}

TEST(FrontEnd, OptionErrors) {
  const std::string stackHelp = helpOf("stack-logons");
  const std::string fullUsage = "Run with --help for full usage.\n";
  // The first error met ends the run, and missing parameters are checked last: "--zzzzzzzz"
  // without a timeline reports only the option. Reports name an option as it was typed, so
  // "-q:Maybe" speaks of "q" and "--quiet=maybe" of "quiet". A bool option takes a value only when
  // attached, which makes the "false" after "-q" a stray argument. In "-lQ" the letters are
  // separate options and only Q is unknown. Bad bool values are followed by the command's full
  // help, and missing parameters are listed alphabetically.
  expectRuns({
      {{"stack-logons", "--qiet", "-t", "x"}, "", "Unknown long option: \"qiet\"\n\nMaybe you meant one of:\n\tquiet\n\n" + fullUsage, 1},
      {{"stack-logons", "--zzzzzzzz"}, "", "Unknown long option: \"zzzzzzzz\"\n\n" + fullUsage, 1},
      {{"stack-logons", "--LocalSrcIpAddresses"},
       "",
       "Unknown long option: \"LocalSrcIpAddresses\"\n\nMaybe you meant one of:\n\tlocalSrcIpAddresses\n\n" + fullUsage,
       1},
      {{"stack-logons", "--zz", "-h"}, "", "Unknown long option: \"zz\"\n\n" + fullUsage, 1},
      {{"stack-logons", "--zz=1", "-t", "x"}, "", "Unknown long option: \"zz\"\n\n" + fullUsage, 1},
      {{"stack-logons", "-Q"}, "", "Unknown short option: \"Q\"\n\n" + fullUsage, 1},
      {{"stack-logons", "-t", "x", "-lQ"}, "", "Unknown short option: \"Q\"\n\n" + fullUsage, 1},
      {{"stack-logons", "--h"},
       "",
       "Ambiguous long option prefix \"h\" matches:\n  help\n  help-syntax \nRun with --help for more details.\n",
       1},
      {{"stack-logons", "-t", "tl.jsonl", "extra"},
       "",
       "stack-logons does not expect non-option arguments at \"extra\".\n" + fullUsage,
       1},
      {{"stack-logons", "-q", "false", "-t", "x"},
       "",
       "stack-logons does not expect non-option arguments at \"false\".\n" + fullUsage,
       1},
      {{"stack-logons", "-t", "x", "--", "-q"}, "", "stack-logons does not expect non-option arguments at \"-q\".\n" + fullUsage, 1},
      {{"stack-logons", "--quiet=maybe", "-t", "x"},
       "",
       "Bool option \"quiet\" non-boolean argument (\"maybe\")\n" + stackHelp,
       1},
      {{"stack-logons", "-q:Maybe"}, "", "Bool option \"q\" non-boolean argument (\"Maybe\")\n" + stackHelp, 1},
      {{"stack-logons", "--output=a", "--output-=b", "-t", "x"}, "", "Bad operator (\"-=\") for strings, param output\n", 1},
      {{"stack-logons", "-o|=b"}, "", "Bad operator (\"|=\") for strings, param o\n", 1},
      {{"stack-logons"}, "", "Missing these REQUIRED parameters:\n  timeline\nRun command with --help for more details.\n", 1},
      {{"stack-logons", "-o", "x.csv"},
       "",
       "Missing these REQUIRED parameters:\n  timeline\nRun command with --help for more details.\n",
       1},
      {{"timeline-logon", "-c"},
       "",
       "Missing these REQUIRED parameters:\n  output\n  timeline\nRun command with --help for more details.\n",
       1},
      {{"sysmon-process-tree", "-t", "x"},
       "",
       "Missing these REQUIRED parameters:\n  processGuid\nRun command with --help for more details.\n",
       1},
      {{"vt-domain-lookup"},
       "",
       "Missing these REQUIRED parameters:\n  apiKey\n  domainList\n  output\nRun command with --help for more details.\n",
       1},
      {{"vt-hash-lookup", "-H", "l"},
       "",
       "Missing these REQUIRED parameters:\n  apiKey\nRun command with --help for more details.\n",
       1},
      {{"list-unused-rules", "-t", "x"},
       "",
       "Missing these REQUIRED parameters:\n  rulesDir\nRun command with --help for more details.\n",
       1},
      {{"list-undetected-evtx"},
       "",
       "Missing these REQUIRED parameters:\n  evtxDir\n  timeline\nRun command with --help for more details.\n",
       1},
  });
}

TEST(FrontEnd, IntOptionErrors) {
  const std::string vtHelp = helpOf("vt-hash-lookup");
  // Shows that the help text was really obtained before it becomes part of the expected errors,
  // and fixes the type and the default of the option that the cases misuse.
  EXPECT_NE(vtHelp.find("\n  -r=, --rateLimit=   int     4         set the rate per minute for requests\n"),
            std::string::npos);
  std::vector<Expected> cases;
  // None of these is a plain decimal integer from the first to the last character: trailing
  // letters, a hex prefix, a sign without digits, nothing at all, a blank, a fraction, a leading
  // underscore, a blank between digits. Each must be refused as a whole; reading the 4 of "4x"
  // would let the command start.
  for (const std::string value : {"4x", "0x10", "+", "", " ", "1.5", "_1", "1 000"}) {
    cases.push_back({{"vt-hash-lookup", "-a", "k", "-H", "l", "-r", value},
                     "",
                     "Bad value: \"" + value + "\" for option \"r\"; expecting int\n" + vtHelp,
                     1});
  }
  // The message names "rate", the prefix as typed, and not the full rateLimit. The hash list is
  // missing too, but the bad value is met first and is the only thing reported.
  cases.push_back({{"vt-hash-lookup", "--rate=x", "-a", "k"},
                   "",
                   "Bad value: \"x\" for option \"rate\"; expecting int\n" + vtHelp,
                   1});
  // This is 2^63, one more than the largest signed 64-bit integer, 9223372036854775807. The text
  // is a well-formed number, so it gets the range error, which comes without the help text that
  // follows a malformed value.
  cases.push_back({{"vt-hash-lookup", "-a", "k", "-H", "l", "-r", "9223372036854775808"},
                   "",
                   "Error: unhandled exception: Parsed integer outside of valid range [ValueError]\n",
                   1});
  // The same error at the lower end, far below -2^63. The value is attached with "=", so its minus
  // sign cannot be taken for the start of another option.
  cases.push_back({{"vt-hash-lookup", "-a", "k", "-H", "l", "--rateLimit=-99999999999999999999"},
                   "",
                   "Error: unhandled exception: Parsed integer outside of valid range [ValueError]\n",
                   1});
  expectRuns(cases);
}

TEST(FrontEnd, HelpOnATerminalUsesItsWidth) {
  // On a terminal every line feed reaches the reader as CR LF.
  std::string expected;
  // The head and the tail already contain CR LF, and the terminal puts its CR in front of every LF
  // regardless of what precedes it. Their lines therefore arrive as CR CR LF, those of the list as
  // CR LF.
  for (char c : usageHead + commands100 + usageTail) {
    if (c == '\n') expected += '\r';
    expected += c;
  }
  // Descriptions start after 33 columns, which leaves 67 at this width and 47 at width 80; only a
  // program that asks the terminal for its size wraps as in commands100. The terminal carries both
  // output streams, so the comparison also fails if anything is written to standard error.
  const RunResult r = runBrenokOnTerminal({"-h"}, 100);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, expected);
}

}  // namespace
