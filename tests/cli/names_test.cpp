/*
 * Checks how a typed name is matched against a table of known names. Exact and prefix matching
 * work on a map from normalised names to the original spellings, so case after the first letter,
 * hyphens and underscores do not matter there. Suggestions for misspelt names take the spelled
 * names in table order instead and rank them by edit distance. The same list of sub-command names
 * feeds both ways of matching.
 */
#include "cli/names.h"

#include <gtest/gtest.h>

namespace {

// The sub-command names in table order, and their name map.
const std::vector<std::string> subcommands = {
    "help",          "extract-scriptblocks", "list-domains",       "list-hashes",
    "list-ip-addresses", "list-undetected-evtx", "list-unused-rules", "split-csv-timeline",
    "split-json-timeline", "stack-logons",   "sysmon-process-tree", "timeline-logon",
    "timeline-partition-diagnostic", "timeline-suspicious-processes", "ttp-summary", "ttp-visualize",
    "vt-domain-lookup", "vt-hash-lookup",    "vt-ip-lookup"};

// Keys are normalised and values keep the spelling, so "stacklogons" leads to "stack-logons". Two
// names with the same normalised form would silently share one entry; the size check in the prefix
// test would then fail.
NameMap subcommandMap() {
  NameMap map;
  for (const auto& name : subcommands) map[normalizeName(name)] = name;
  return map;
}

// The first byte is copied untouched, even if it is a hyphen, so "--help" becomes "-help" and can
// never equal "help". After it, A to Z are lowered and hyphens and underscores dropped. Bytes
// above 127 pass unchanged, so a capital letter outside ASCII is not lowered.
TEST(NormalizeName, KeepsFirstByteLowersAndDropsTheRest) {
  struct Case {
    std::string word, expected;
  };
  for (const Case& c : std::vector<Case>{{"", ""},
                                         {"stack-logons", "stacklogons"},
                                         {"local-src_IP-addresses", "localsrcipaddresses"},
                                         {"LocalSrcIpAddresses", "Localsrcipaddresses"},
                                         {"-", "-"},
                                         {"--help", "-help"},
                                         {"_a-B_", "_ab"},
                                         {"x\xc3\x84Z9.", "x\xc3\x84z9."}}) {
    EXPECT_EQ(normalizeName(c.word), c.expected) << c.word;
  }
  // The second argument replaces the set of dropped characters, so with "_" alone the hyphen
  // stays.
  EXPECT_EQ(normalizeName("a-b_c", "_"), "a-bc");
}

// A unique match gives the full key and an ambiguous word gives the empty string. An unknown word
// comes back in its normalised form, so a non-empty result does not prove that the name exists.
// "Stack-logons" is unknown because its first letter differs in case.
TEST(ExpandName, UniquePrefixExactKeyAmbiguousAndUnknown) {
  const NameMap map = subcommandMap();
  struct Case {
    std::string word, expected;
  };
  for (const Case& c : std::vector<Case>{{"stack_logon", "stacklogons"},
                                         {"st", "stacklogons"},
                                         {"list-hash", "listhashes"},
                                         {"h", "help"},
                                         {"stack-LOGONS", "stacklogons"},
                                         {"timeline", ""},
                                         {"list", ""},
                                         {"", ""},
                                         {"Stack-logons", "Stacklogons"},
                                         {"zzz", "zzz"}}) {
    EXPECT_EQ(expandName(map, c.word), c.expected) << c.word;
  }
  // An exact key wins over the longer keys it is a prefix of.
  const NameMap options = {{"help", "help"}, {"helpsyntax", "help-syntax"}, {"version", "version"}};
  EXPECT_EQ(expandName(options, "help"), "help");
  EXPECT_EQ(expandName(options, "he"), "");
  EXPECT_EQ(expandName(options, "help-s"), "helpsyntax");
  // Passing false turns prefix matching off: "ver" comes back as it is, although version is the
  // only name it could mean.
  EXPECT_EQ(expandName(options, "ver", false), "ver");
}

// The order follows the normalised keys, while the results carry the original spelling. An empty
// prefix matches every entry.
TEST(NamesWithPrefix, AscendingKeyOrder) {
  const NameMap map = subcommandMap();
  const auto all = namesWithPrefix(map, "");
  ASSERT_EQ(all.size(), 19u);
  EXPECT_EQ(all[0], "extract-scriptblocks");
  EXPECT_EQ(all[1], "help");
  EXPECT_EQ(all.back(), "vt-ip-lookup");
  EXPECT_EQ(namesWithPrefix(map, "timeline"),
            (std::vector<std::string>{"timeline-logon", "timeline-partition-diagnostic", "timeline-suspicious-processes"}));
  EXPECT_TRUE(namesWithPrefix(map, "zz").empty());
}

TEST(DamerauDistance, TrueDistanceCappedAtMaximum) {
  struct Case {
    std::string a, b;
    // The result never exceeds this limit, so a value equal to it means "this far or farther":
    // "abc" and "xyz" differ by 3 but give 2 here.
    uint16_t maxDist, expected;
  };
  for (const Case& c : std::vector<Case>{{"stack-logons", "stack-logons", 4, 0},
                                         {"Stack-logons", "stack-logons", 4, 1},
                                         {"STACK-logons", "stack-logons", 4, 4},  // 5, capped
                                         {"ab", "ba", 4, 1},                      // transposition
                                         {"ca", "abc", 4, 2},  // transposition with an insertion between
                                         {"vt-hp-lookup", "vt-ip-lookup", 4, 1},
                                         {"vt-hp-lookup", "vt-hash-lookup", 4, 3},
                                         {"", "abc", 4, 3},
                                         {"", "abcd", 4, 4},  // length difference alone reaches the cap
                                         {"x", "abcdefghijklmnopqrstuvwxyz0123456789", 4, 4},
                                         {"abc", "xyz", 2, 2}}) {
    EXPECT_EQ(damerauDistance(c.a, c.b, c.maxDist), c.expected) << c.a << " / " << c.b;
  }
  // Costs: insert/delete 2, substitution capped at two insert/deletes, transposition 3.
  EXPECT_EQ(damerauDistance("a", "ab", 10, 2), 2);
  // A substitution costing 7 is dearer than a delete plus an insert at 2 each, so the result is 4.
  EXPECT_EQ(damerauDistance("a", "b", 10, 2, 7), 4);
  EXPECT_EQ(damerauDistance("ab", "ba", 10, 1, 5, 1), 1);
  // Two substitutions at 1 each beat the swap at 3.
  EXPECT_EQ(damerauDistance("ab", "ba", 10, 1, 1, 3), 2);
  // Bytes above 127 are compared as bytes.
  EXPECT_EQ(damerauDistance("\xc3\xa4", "\xc3\xb6", 4), 1);
}

// Each capital counts as an edit here, since the words are not normalised: "Help" is 1 away from
// "help" and is suggested, "HELP" is 4 away and is not. A name at distance 3, such as
// vt-hash-lookup for "vt-hp-lookup", is still offered, after the nearer vt-ip-lookup.
TEST(SuggestNames, RoundsByDistanceThenTableOrder) {
  struct Case {
    std::string word;
    std::vector<std::string> expected;
  };
  for (const Case& c : std::vector<Case>{{"vt-hp-lookup", {"vt-ip-lookup", "vt-hash-lookup"}},
                                         {"split-jsv-timeline", {"split-csv-timeline", "split-json-timeline"}},
                                         {"Stack-logons", {"stack-logons"}},
                                         {"stak-logons", {"stack-logons"}},
                                         {"ttp-sumary", {"ttp-summary"}},
                                         {"timeline-logn", {"timeline-logon"}},
                                         {"hepl", {"help"}},
                                         {"Help", {"help"}},
                                         {"--help", {"help"}},
                                         {"HELP", {}},
                                         {"STACK_logons", {}},
                                         {"-", {}},
                                         {"z", {}}}) {
    EXPECT_EQ(suggestNames(c.word, subcommands, subcommands), c.expected) << c.word;
  }
  // One round may add more than enough names; the next round is then not run.
  const std::vector<std::string> names = {"aa", "abcd", "bb", "abc", "xab"};
  EXPECT_EQ(suggestNames("ab", names, names), (std::vector<std::string>{"aa", "bb", "abc", "xab"}));
  const std::vector<std::string> shown = {"A", "B", "C", "D", "E"};
  // Matching uses the second argument and the result comes from the third at the same index, so
  // the two lists must run in parallel.
  EXPECT_EQ(suggestNames("ab", names, shown), (std::vector<std::string>{"A", "C", "D", "E"}));
}

}  // namespace
