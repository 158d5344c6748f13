/*
 * Passes single JSON lines to the script block reader and checks whether a line is skipped,
 * collected or ends the run with an error. Each of these results is flattened into one string, so
 * a plain table of inputs and expected texts covers them all. A second helper assembles complete
 * lines from raw JSON pieces, which lets a test put a wrong kind of value in one place and leave
 * the rest valid.
 */
#include "commands/artefacts/extract_scriptblocks.h"

#include <gtest/gtest.h>

#include <string>

#include "general/errors.h"

namespace {

// What reading one line gives: "skipped", the collected members, or the error that ends the run.
std::string outcome(const std::string& text, const std::string& minLevel = "low") {
  JsonLineParser parser;
  ScriptBlockLine line;
  try {
    if (!readScriptBlockLine(parseJsonText(parser, text), minLevel, line)) return "skipped";
  } catch (const UnhandledError& e) {
    return std::string(e.what()) + " [" + e.kind + "]";
  }
  // An empty member leaves nothing between its bars, so "r|||0/0" stands for an empty script
  // block, an empty id and two zero counts.
  return std::string(line.level) + "|" + std::string(line.timestamp) + "|" + std::string(line.computer) + "|" +
         std::string(line.ruleTitle) + "|" + std::string(line.scriptBlock) + "|" + std::string(line.scriptBlockId) +
         "|" + std::to_string(line.messageNumber) + "/" + std::to_string(line.messageTotal) + "|" +
         std::string(line.path);
}

std::string record(const std::string& details, const std::string& extra, const std::string& top = "") {
  return R"({"EventID":4104,"Level":"high",)" + top + R"("Timestamp":"t","Computer":"c","RuleTitle":"r",)" +
         R"("Details":)" + details + R"(,"ExtraFieldInfo":)" + extra + "}";
}

const std::string someDetails = R"({"ScriptBlock":"s"})";
const std::string someExtra = R"({"ScriptBlockId":"i","MessageNumber":1,"MessageTotal":2,"Path":"p"})";

// A line is selected only if EventID is the integer 4104, not a string or 4104.0, and its level
// reaches the minimum. A missing EventID, or a missing Level on a selected event, is an error,
// whereas a Level of the wrong kind just skips the line.
TEST(ScriptBlockLines, SelectionMembersAndFailures) {
  struct Case {
    std::string line;
    // Collected members of the wrong kind do not fail: texts become empty and numbers become 0.
    // Path reads "no-path" when it is absent, empty or not a string.
    std::string outcome;
  } cases[] = {
      {record(someDetails, someExtra), "high|t|c|r|s|i|1/2|p"},
      {R"({"EventID":"4104","Level":"high"})", "skipped"},
      {R"({"EventID":4104.0,"Level":"high"})", "skipped"},
      {R"({"EventID":4103})", "skipped"},  // Level is read on events 4104 only
      {R"({"EventID":4104,"Level":"info"})", "skipped"},
      {R"({"EventID":4104,"Level":5})", "skipped"},
      {R"({"Level":"high"})", "key not found: EventID [KeyError]"},
      {R"({"EventID":4104})", "key not found: Level [KeyError]"},
      {R"([4104])", "not an object: EventID [JsonKindError]"},
      {record(R"("text")", someExtra), "not an object: ScriptBlock [JsonKindError]"},
      {record(someDetails, "[]"), "not an object: ScriptBlockId [JsonKindError]"},
      // Members are read in order: an absent Timestamp skips the line before Details is looked at.
      {R"({"EventID":4104,"Level":"high","Computer":"c","RuleTitle":"r","Details":"x","ExtraFieldInfo":[]})",
       "skipped"},
      {record(R"({"ScriptBlock":1})", R"({"ScriptBlockId":7,"MessageNumber":"1","MessageTotal":null})"),
       "high|t|c|r|||0/0|no-path"},
      {record(someDetails, R"({"ScriptBlockId":"i","MessageNumber":3,"MessageTotal":3,"Path":""})"),
       "high|t|c|r|s|i|3/3|no-path"},
      {record(someDetails, R"({"ScriptBlockId":"i","MessageNumber":3,"MessageTotal":3,"Path":5})"),
       "high|t|c|r|s|i|3/3|no-path"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.line), c.outcome) << c.line;
  // The same record is collected at the default minimum "low", so only the level causes the skip.
  EXPECT_EQ(outcome(record(someDetails, someExtra), "critical"), "skipped");
}

TEST(ScriptBlockLines, AnyAbsentMemberSkipsTheLine) {
  const std::string full = record(someDetails, someExtra);
  // The quotes belong to each key, so that "ScriptBlock" does not also match the start of
  // "ScriptBlockId". Path is not listed because its absence gives "no-path", and EventID and Level
  // are not because their absence is an error.
  for (const char* key : {"\"Timestamp\"", "\"Computer\"", "\"RuleTitle\"", "\"Details\"", "\"ScriptBlock\"",
                          "\"ExtraFieldInfo\"", "\"ScriptBlockId\"", "\"MessageNumber\"", "\"MessageTotal\""}) {
    std::string line = full;
    // Renaming the key keeps the line valid JSON with its value in place, so just this one member
    // is absent.
    line.replace(line.find(key), std::string(key).size(), "\"Renamed\"");
    EXPECT_EQ(outcome(line), "skipped") << key;
  }
}

}  // namespace
