#include "commands/process/process_tree.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <vector>

#include "general/errors.h"
#include "general/json.h"

namespace {

// A Sysmon process creation; `extra` is appended inside Details, `tail` after Details.
std::string record(const std::string& timestamp, const std::string& guid, const std::string& parentGuid,
                   const std::string& proc, int pid, int parentPid, const std::string& parentImage,
                   const std::string& title = "Proc Exec") {
  return R"({"Timestamp":")" + timestamp + R"(","RuleTitle":")" + title +
         R"(","Channel":"Sysmon","EventID":1,"Details":{"Proc":")" + proc + R"(","PID":)" +
         std::to_string(pid) + R"(,"PGUID":")" + guid + R"(","ParentPID":)" + std::to_string(parentPid) +
         R"(,"ParentPGUID":")" + parentGuid + R"("},"ExtraFieldInfo":{"ParentImage":")" + parentImage + R"("}})";
}

ProcessCollection collect(const std::string& target, const std::vector<std::string>& lines) {
  ProcessCollection state = startCollection(target);
  JsonLineParser parser;
  for (const auto& line : lines) forwardPassLine(state, parseJsonText(parser, line));
  if (state.foundCount > 0) backwardCollect(state);
  return state;
}

std::vector<std::string> treeLines(const ProcessTree& tree) {
  std::vector<std::string> lines;
  printIndentedProcessTree(tree, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

std::vector<std::string> treeOf(const std::string& target, const std::vector<std::string>& lines) {
  ProcessCollection state = collect(target, lines);
  ProcessTree tree = assembleProcessTree(state);
  return treeLines(tree);
}

// The error an operation raises, as "message [kind]"; empty when it raises none.
template <typename F>
std::string errorOf(F&& operation) {
  try {
    operation();
  } catch (const UnhandledError& error) {
    return std::string(error.what()) + " [" + error.kind + "]";
  }
  return "";
}

const std::string T = "11111111-2222-3333-4444-555555555555";

// P (child of G), then the target T under P, then C under T.
const std::vector<std::string> family = {
    record("2025-03-14 09:00:00.000 +01:00", "P", "G", "p.exe", 10, 1, "g.exe"),
    record("2025-03-14 09:01:00.000 +01:00", T, "P", "t.exe", 20, 10, "p.exe"),
    record("2025-03-14 09:02:00.000 +01:00", "C", T, "c.exe", 30, 20, "t.exe"),
};

}  // namespace

TEST(IsGuid, AcceptsOnlyUpperCaseGroups) {
  EXPECT_TRUE(isGuid("11111111-2222-3333-4444-55555555ABCD"));
  EXPECT_TRUE(isGuid("ABCDEF01-2345-6789-ABCD-EF0123456789\n"));  // "$" also matches before a final line feed
  for (const char* bad : {"abcdef01-2345-6789-abcd-ef0123456789", "{ABCDEF01-2345-6789-ABCD-EF0123456789}",
                          "ABCDEF01-2345-6789-ABCD-EF012345678", "ABCDEF01-2345-6789-ABCD-EF01234567890",
                          "ABCDEF0123456789ABCDEF0123456789", "GBCDEF01-2345-6789-ABCD-EF0123456789",
                          " ABCDEF01-2345-6789-ABCD-EF0123456789", ""}) {
    EXPECT_FALSE(isGuid(bad)) << bad;
  }
}

TEST(CmpTimeStamp, ComparesUnsignedBytesShorterFirst) {
  auto at = [](std::string ts) { return ProcessObject{std::move(ts), "", "", "", ""}; };
  EXPECT_LT(cmpTimeStamp(at("2025-03-14 09:00"), at("2025-03-14 10:00")), 0);
  EXPECT_GT(cmpTimeStamp(at("\xc3\xa9"), at("z")), 0);
  EXPECT_LT(cmpTimeStamp(at("2025"), at("2025-")), 0);
  EXPECT_EQ(cmpTimeStamp(at("N/A"), at("N/A")), 0);
  // Zones are not parsed: the text decides.
  EXPECT_GT(cmpTimeStamp(at("2025-03-14 10:00 +09:00"), at("2025-03-14 09:30 +00:00")), 0);
}

TEST(PrintIndentedProcessTree, DrawsConnectorsAndPrefixPieces) {
  // R has A; A has T and S; T has C1 and C2; C1 has D1; S has S1 (nodes in pre-order).
  ProcessTree tree;
  for (const char* name : {"R", "A", "T", "S", "C1", "C2", "D1", "S1"}) {
    tree.nodes.push_back({"ts", name, "1", name, "p"});
  }
  tree.childBegin = {1, 2, 4, 7, 6, 0, 0, 0};
  tree.childEnd = {2, 4, 6, 8, 7, 0, 0, 0};
  std::vector<std::string> expected = {
      "R (ts / 1 / R / p)",
      "  └ A (ts / 1 / A / p)",
      "      ├ T (ts / 1 / T / p)",
      "      │  ├ C1 (ts / 1 / C1 / p)",
      "      │  │  └ D1 (ts / 1 / D1 / p)",
      "      │  └ C2 (ts / 1 / C2 / p)",
      "      └ S (ts / 1 / S / p)",
      "          └ S1 (ts / 1 / S1 / p)",
  };
  EXPECT_EQ(treeLines(tree), expected);
}

TEST(PrintIndentedProcessTree, BlankPiecesUnderLastChildAndSingleChildAncestors) {
  // R has X and Y; X has X1 and X2; Y (last) has Y1 and Y2; Y1 has Z; X2 has W.
  // The children of a last child (Y, X2) get blank pieces only, though R has two children;
  // the child of Y1, which is not a last child, gets a bar for every ancestor with several
  // children, R included, although Y was R's last child.
  ProcessTree tree;
  for (const char* name : {"R", "X", "Y", "X1", "X2", "W", "Y1", "Y2", "Z"}) {
    tree.nodes.push_back({"t", name, "1", "g", "p"});
  }
  tree.childBegin = {1, 3, 6, 0, 5, 0, 8, 0, 0};
  tree.childEnd = {3, 5, 8, 0, 6, 0, 9, 0, 0};
  std::vector<std::string> expected = {
      "R (t / 1 / g / p)",
      "  ├ X (t / 1 / g / p)",
      "  │  ├ X1 (t / 1 / g / p)",
      "  │  └ X2 (t / 1 / g / p)",
      "          └ W (t / 1 / g / p)",
      "  └ Y (t / 1 / g / p)",
      "      ├ Y1 (t / 1 / g / p)",
      "  │  │  └ Z (t / 1 / g / p)",
      "      └ Y2 (t / 1 / g / p)",
  };
  EXPECT_EQ(treeLines(tree), expected);
}

TEST(ProcessTree, AncestorsTargetAndDescendants) {
  std::vector<std::string> expected = {
      "g.exe (N/A / 1 / G / N/A)",
      "  └ p.exe (2025-03-14 09:00:00.000 +01:00 / 10 / P / G)",
      "      └ t.exe (2025-03-14 09:01:00.000 +01:00 / 20 / " + T + " / P)",
      "          └ c.exe (2025-03-14 09:02:00.000 +01:00 / 30 / C / " + T + ")",
  };
  EXPECT_EQ(treeOf(T, family), expected);
}

TEST(ProcessTree, TargetWithoutAncestorsHangsUnderItsParentObject) {
  std::vector<std::string> lines(family.begin() + 1, family.end());
  std::vector<std::string> expected = {
      "p.exe (N/A / 10 / P / N/A)",
      "  └ t.exe (2025-03-14 09:01:00.000 +01:00 / 20 / " + T + " / P)",
      "      └ c.exe (2025-03-14 09:02:00.000 +01:00 / 30 / C / " + T + ")",
  };
  EXPECT_EQ(treeOf(T, lines), expected);
}

TEST(ProcessTree, TargetKnownOnlyFromItsChildren) {
  std::vector<std::string> lines = {
      record("2025-03-14 10:00:00.000 +01:00", "C1", T, "c1.exe", 31, 20, "t.exe"),
      record("2025-03-14 09:00:00.000 +01:00", "C2", T, "c2.exe", 32, 20, "t.exe"),
      record("2025-03-14 11:00:00.000 +01:00", "D", "C1", "d.exe", 40, 31, "c1.exe"),
  };
  // Children are ordered by timestamp text, not by file order.
  std::vector<std::string> expected = {
      "t.exe (N/A / 20 / " + T + " / N/A)",
      "  ├ c2.exe (2025-03-14 09:00:00.000 +01:00 / 32 / C2 / " + T + ")",
      "  └ c1.exe (2025-03-14 10:00:00.000 +01:00 / 31 / C1 / " + T + ")",
      "      └ d.exe (2025-03-14 11:00:00.000 +01:00 / 40 / D / C1)",
  };
  EXPECT_EQ(treeOf(T, lines), expected);
}

TEST(ProcessTree, LaterSiblingsJoinEarlierOnesDoNot) {
  std::vector<std::string> lines = {
      record("2025-03-14 09:00:00.000 +01:00", "EARLY", "P", "early.exe", 5, 10, "p.exe"),
      record("2025-03-14 09:01:00.000 +01:00", T, "P", "t.exe", 20, 10, "p.exe"),
      record("2025-03-14 09:03:00.000 +01:00", "LATE", "P", "late.exe", 21, 10, "p.exe"),
      record("2025-03-14 09:04:00.000 +01:00", "LATEKID", "LATE", "k.exe", 22, 21, "late.exe"),
      record("2025-03-14 09:05:00.000 +01:00", "OTHER", "Q", "o.exe", 23, 9, "q.exe"),
  };
  std::vector<std::string> expected = {
      "p.exe (N/A / 10 / P / N/A)",
      "  ├ t.exe (2025-03-14 09:01:00.000 +01:00 / 20 / " + T + " / P)",
      "  └ late.exe (2025-03-14 09:03:00.000 +01:00 / 21 / LATE / P)",
      "      └ k.exe (2025-03-14 09:04:00.000 +01:00 / 22 / LATEKID / LATE)",
  };
  EXPECT_EQ(treeOf(T, lines), expected);
}

TEST(ProcessTree, OnlySysmonProcessCreationsAreCollected) {
  std::string wrongTitle = record("2025-03-14 09:02:00.000 +01:00", "C1", T, "c1.exe", 31, 20, "t.exe", "proc exec");
  std::string alert =
      record("2025-03-14 09:03:00.000 +01:00", "C2", T, "c2.exe", 32, 20, "t.exe", "Proc Exec (Sysmon Alert)");
  std::string textEventId = record("2025-03-14 09:04:00.000 +01:00", "C3", T, "c3.exe", 33, 20, "t.exe");
  textEventId.replace(textEventId.find("\"EventID\":1"), 11, "\"EventID\":\"1\"");
  std::string otherChannel = record("2025-03-14 09:05:00.000 +01:00", "C4", T, "c4.exe", 34, 20, "t.exe");
  otherChannel.replace(otherChannel.find("\"Sysmon\""), 8, "\"Sec\"");
  std::vector<std::string> expected = {
      "t.exe (N/A / 20 / " + T + " / N/A)",
      "  └ c2.exe (2025-03-14 09:03:00.000 +01:00 / 32 / C2 / " + T + ")",
  };
  EXPECT_EQ(treeOf(T, {wrongTitle, alert, textEventId, otherChannel}), expected);
  EXPECT_EQ(collect(T, {wrongTitle, textEventId, otherChannel}).foundCount, 0);
}

TEST(ProcessTree, RepeatedGuidKeepsTheRecordStoredLast) {
  // Two earlier records for P: the backward pass stores the earlier line last.
  std::vector<std::string> lines = {
      record("2025-03-14 08:00:00.000 +01:00", "P", "G1", "first.exe", 10, 1, "g1.exe"),
      record("2025-03-14 08:30:00.000 +01:00", "P", "G2", "second.exe", 10, 2, "g2.exe"),
      record("2025-03-14 09:01:00.000 +01:00", T, "P", "t.exe", 20, 10, "p.exe"),
  };
  std::vector<std::string> expected = {
      "g1.exe (N/A / 1 / G1 / N/A)",
      "  └ first.exe (2025-03-14 08:00:00.000 +01:00 / 10 / P / G1)",
      "      └ t.exe (2025-03-14 09:01:00.000 +01:00 / 20 / " + T + " / P)",
  };
  EXPECT_EQ(treeOf(T, lines), expected);
}

TEST(ProcessTree, TolerantAndFatalMembers) {
  std::string noPid = record("2025-03-14 09:01:00.000 +01:00", T, "P", "t.exe", 20, 10, "p.exe");
  noPid.replace(noPid.find("\"PID\":20,"), 9, "");
  std::string textPid = record("2025-03-14 09:02:00.000 +01:00", "C", T, "c.exe", 30, 20, "t.exe");
  textPid.replace(textPid.find("\"PID\":30"), 8, "\"PID\":\"30\"");
  std::string noImage = record("2025-03-14 09:01:00.000 +01:00", T, "P", "t.exe", 20, 10, "p.exe");
  noImage.replace(noImage.find(",\"ExtraFieldInfo\""), noImage.size() - 1 - noImage.find(",\"ExtraFieldInfo\""), "");
  EXPECT_EQ(treeOf(T, {noPid, textPid}), (std::vector<std::string>{
                                             "p.exe (N/A / 10 / P / N/A)",
                                             "  └ t.exe (2025-03-14 09:01:00.000 +01:00 / No PID Found / " + T + " / P)",
                                             "      └ c.exe (2025-03-14 09:02:00.000 +01:00 / 0 / C / " + T + ")",
                                         }));
  EXPECT_EQ(treeOf(T, {noImage})[0], "N/A (N/A / 10 / P / N/A)");

  auto without = [](std::string line, const std::string& piece) {
    line.replace(line.find(piece), piece.size(), "");
    return line;
  };
  auto fails = [&](const std::vector<std::string>& lines) {
    return errorOf([&] {
      ProcessCollection state = collect(T, lines);
      assembleProcessTree(state);
    });
  };
  // The first collected record builds its parent, so its ParentPID is needed; a later one's is not.
  EXPECT_EQ(fails({without(family[1], "\"ParentPID\":10,")}), "key not found: ParentPID [KeyError]");
  EXPECT_EQ(fails({family[1], without(family[2], "\"ParentPID\":20,")}), "");
  // Earlier records are checked only when the backward pass reaches them.
  EXPECT_EQ(fails({without(family[0], "\"ParentPID\":1,"), family[1]}), "key not found: ParentPID [KeyError]");
  EXPECT_EQ(fails({without(family[0], "\"Proc\":\"p.exe\","), family[1]}), "key not found: Proc [KeyError]");
  std::string extraText = family[0];
  extraText.replace(extraText.find("{\"ParentImage\""), std::string("{\"ParentImage\":\"g.exe\"}").size(), "\"x\"");
  EXPECT_EQ(fails({extraText, family[1]}), "not an object: ParentImage [JsonKindError]");
  std::string unrelated = record("2025-03-14 08:00:00.000 +01:00", "U", "V", "u.exe", 1, 2, "v.exe");
  EXPECT_EQ(fails({without(without(unrelated, "\"Proc\":\"u.exe\","), "\"ParentPID\":2,"), family[1]}), "");
  // A collected record without ParentPGUID, and lines without the members every line needs.
  EXPECT_EQ(fails({family[1], without(family[2], ",\"ParentPGUID\":\"" + T + "\"")}),
            "key not found: ParentPGUID [KeyError]");
  EXPECT_EQ(fails({family[1], R"({"Timestamp":"x","EventID":4,"RuleTitle":"y"})"}), "key not found: Channel [KeyError]");
  EXPECT_EQ(fails({R"({"Timestamp":"x","Channel":"Sysmon","EventID":1,"RuleTitle":"Proc Exec"})"}),
            "key not found: Details [KeyError]");
}

// Runs `body` on a thread whose stack is only `stackSize` bytes, so that code which recursed once
// per level of a deep tree would overflow it.
template <typename F>
void runOnSmallStack(size_t stackSize, F body) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackSize), 0);
  pthread_t thread;
  auto start = [](void* argument) -> void* {
    (*static_cast<F*>(argument))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, start, &body), 0);
  pthread_attr_destroy(&attributes);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

TEST(ProcessTree, LongChainsNeedNoDeepCallStack) {
  // A chain of parents above the target, assembled and printed on a 64 KiB stack: a recursive
  // walk would need a stack frame per level, some hundred kilobytes at this depth.
  constexpr int chainDepth = 4000;
  ProcessCollection state = startCollection(T);
  JsonLineParser parser;
  auto guid = [](int i) { return std::string("G").append(std::to_string(i)); };
  for (int i = 1; i < chainDepth; ++i) {
    forwardPassLine(state, parseJsonText(parser, record("ts", guid(i), guid(i - 1), "x.exe", i, i - 1, "y.exe")));
  }
  forwardPassLine(state, parseJsonText(parser, record("ts", T, guid(chainDepth - 1), "t.exe", 0, 0, "x.exe")));
  size_t count = 0;
  std::string last;
  ProcessTree tree;
  runOnSmallStack(64 << 10, [&] {
    backwardCollect(state);
    tree = assembleProcessTree(state);
    printIndentedProcessTree(tree, [&](std::string_view line) {
      ++count;
      last = line;
    });
  });
  ASSERT_EQ(tree.nodes.size(), static_cast<size_t>(chainDepth + 1));
  EXPECT_EQ(tree.nodes.back().processGuid, T);
  EXPECT_EQ(count, tree.nodes.size());
  EXPECT_EQ(last, std::string(4 * (chainDepth - 1), ' ') + "  └ t.exe (ts / 0 / " + T + " / " + guid(chainDepth - 1) + ")");
}
