#include "general/json.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "general/address_sanitizer.h"
#include "general/errors.h"
#include "support/support.h"

namespace {

// Holds the parser together with its node, so a node that refers to the parser's memory stays
// usable for the whole test.
struct Parsed {
  JsonLineParser parser;
  JsonNode node;
  explicit Parsed(const std::string& text) { node = parseJsonText(parser, text); }
};

// Joins message and kind into one text, so a single comparison checks both. An exception of
// another type is not caught here and fails the test.
std::string errorOf(const std::string& text) {
  JsonLineParser parser;
  try {
    parseJsonText(parser, text);
  } catch (const UnhandledError& e) {
    return std::string(e.what()) + " [" + e.kind + "]";
  }
  return "no error";
}

// Three outcomes are kept apart: a member of another kind reads as zero or empty, an absent member
// throws KeyError, and asking a value that is not an object throws JsonKindError.
TEST(JsonReads, DirectReadsFailOnAbsentMembersOnly) {
  Parsed p(R"({"Channel":"Sec","EventID":"4624","N":5,"Details":"text"})");
  EXPECT_EQ(requireText(p.node, "Channel"), "Sec");
  EXPECT_EQ(requireInt(p.node, "EventID"), 0);  // a text is another kind
  EXPECT_EQ(requireText(p.node, "N"), "");
  EXPECT_EQ(requireInt(p.node, "N"), 5);
  try {
    requireText(p.node, "Computer");
    FAIL();
  } catch (const UnhandledError& e) {
    EXPECT_STREQ(e.what(), "key not found: Computer");
    EXPECT_EQ(e.kind, "KeyError");
  }
  try {
    // "Details" exists but is a text, so the outer read fails, and the message names the key
    // sought in it, "Query".
    requireText(requireMember(p.node, "Details"), "Query");
    FAIL();
  } catch (const UnhandledError& e) {
    EXPECT_STREQ(e.what(), "not an object: Query");
    EXPECT_EQ(e.kind, "JsonKindError");
  }
}

TEST(JsonReads, OptionalMemberFailsOnNonObjectsOnly) {
  Parsed p(R"({"Details":{"Query":"abc"},"N":5})");
  EXPECT_EQ(textOr(*optionalMember(requireMember(p.node, "Details"), "Query")), "abc");
  // Absence is an empty optional here, not an exception; only a parent that is not an object
  // throws.
  EXPECT_FALSE(optionalMember(p.node, "Computer").has_value());
  EXPECT_THROW(optionalMember(requireMember(p.node, "N"), "Query"), UnhandledError);
}

TEST(JsonReads, ExtractStrIsTolerant) {
  Parsed p(R"({"Query":"abc","I":5,"Z":null})");
  EXPECT_EQ(extractStr(p.node, "Query"), "abc");
  EXPECT_EQ(extractStr(p.node, "I"), "");
  EXPECT_EQ(extractStr(p.node, "Z"), "");
  EXPECT_EQ(extractStr(p.node, "Absent"), "");
  Parsed array("[1,2]");
  EXPECT_EQ(extractStr(array.node, "Query"), "");
}

// Texts come back unchanged, even an empty one, and integers as decimal digits. The largest signed
// 64-bit value still counts as an integer; one more does not, nor does 4688.0, although it is
// whole.
TEST(JsonReads, GetJsonValueCases) {
  struct Case {
    const char* json;
    const char* expected;
  } cases[] = {
      {R"({})", "Unknown"},
      {R"({"Details":"x"})", "Unknown"},
      {R"({"Details":{"SrcIP":1234}})", "1234"},
      {R"({"Details":{"SrcIP":-1}})", "-1"},
      {R"({"Details":{"SrcIP":1.5}})", "Unknown"},
      {R"({"Details":{"SrcIP":true}})", "Unknown"},
      {R"({"Details":{"SrcIP":""}})", ""},
      {R"({"Details":{"SrcIP":"10.0.0.1"}})", "10.0.0.1"},
      {R"({"Details":{"SrcIP":9223372036854775807}})", "9223372036854775807"},
      {R"({"Details":{"SrcIP":9223372036854775808}})", "Unknown"},
      {R"({"Details":{"SrcIP":4688.0}})", "Unknown"},
  };
  for (const auto& c : cases) {
    Parsed p(c.json);
    EXPECT_EQ(getJsonValue(p.node, {"Details", "SrcIP"}, "Unknown"), c.expected) << c.json;
  }
}

// Seconds since 1970 are written as UTC. For 1717171717, 19874 full days lead to 2024-05-31 and
// the remaining 58117 seconds are 16:08:37. A value of the wrong kind gives the epoch, while a
// broken path gives "Unknown".
TEST(JsonReads, GetJsonDateCases) {
  struct Case {
    const char* json;
    const char* expected;
  } cases[] = {
      {R"({"d":{"t":3600}})", "1970-01-01 01:00:00"},
      {R"({"d":{"t":0}})", "1970-01-01 00:00:00"},
      {R"({"d":{"t":-1}})", "1969-12-31 23:59:59"},
      {R"({"d":{"t":1717171717}})", "2024-05-31 16:08:37"},
      // Anything but an integer counts as 0.
      {R"({"d":{"t":"2020"}})", "1970-01-01 00:00:00"},
      {R"({"d":{"t":1.5}})", "1970-01-01 00:00:00"},
      {R"({"d":{"t":null}})", "1970-01-01 00:00:00"},
      {R"({"d":{"t":9223372036854775808}})", "1970-01-01 00:00:00"},
      // A missing key, or a value on the way that is not an object.
      {R"({"d":{}})", "Unknown"},
      {R"({"d":null})", "Unknown"},
      {R"({"d":"text"})", "Unknown"},
      {R"([{"t":1}])", "Unknown"},
  };
  constexpr std::string_view path[] = {"d", "t"};
  for (const auto& c : cases) {
    Parsed p(c.json);
    EXPECT_EQ(getJsonDate(p.node, path), c.expected) << c.json;
  }
}

TEST(JsonParsing, NumbersBeyondTheParsersRangeReadAsAnotherKind) {
  Parsed big(R"({"EventID":123456789012345678901234567890,"F":1e400,"T":"x"})");
  EXPECT_EQ(requireInt(big.node, "EventID"), 0);
  EXPECT_EQ(getJsonValue(big.node, {"F"}, "Unknown"), "Unknown");
  EXPECT_EQ(requireText(big.node, "T"), "x");
  Parsed paired(R"({"EventID":123456789012345678901234567890,"T":"\ud83d\ude00"})");
  EXPECT_EQ(requireText(paired.node, "T"), "\xf0\x9f\x98\x80");
}

struct ErrorCase {
  std::string text;
  std::string expected;
};

const std::vector<ErrorCase>& errorCases() {
  static const std::vector<ErrorCase> cases = {
      {"", "input(1, 1) Error: { expected [JsonParsingError]"},
      {"abc", "input(1, 1) Error: { expected [JsonParsingError]"},
      {R"({"a" 1})", "input(1, 6) Error: : expected [JsonParsingError]"},
      {R"({"a":1)", "input(1, 7) Error: } expected [JsonParsingError]"},
      {R"({"a":1} x)", "input(1, 9) Error: EOF expected [JsonParsingError]"},
      {R"({"a":[1,2})", "input(1, 10) Error: ] expected [JsonParsingError]"},
      {R"({1:2})", "input(1, 2) Error: string literal expected [JsonParsingError]"},
      {std::string("{\"a\":\"x\0y\"}", 11), "input(1, 8) Error: escaped control character expected [JsonParsingError]"},
      {"{\"a\":\"\xff\"}", "input(1, 7) Error: valid UTF-8 expected [JsonParsingError]"},
      // An escaped UTF-16 surrogate is a character only as a high one followed by a low one.
      {R"({"a":"\ud800"})", "input(1, 7) Error: surrogate pair expected [JsonParsingError]"},
      {R"({"a":"x\udc00\ud800"})", "input(1, 8) Error: surrogate pair expected [JsonParsingError]"},
      {R"({"a":"\uD83D\u0041"})", "input(1, 7) Error: surrogate pair expected [JsonParsingError]"},
      {R"({"a":"\ud83d\ude00" x})", "input(1, 21) Error: } expected [JsonParsingError]"},
  };
  return cases;
}

TEST(JsonParsing, ErrorsNameThePositionAndTheExpectedToken) {
  for (const ErrorCase& c : errorCases()) EXPECT_EQ(errorOf(c.text), c.expected) << c.text;
}

// The tokens of a text as readJsonTokens tells them, one line each: the token's number, a space
// and its text.
std::string tokensOf(const std::string& text) {
  std::string told;
  readJsonTokens(text, [&](JsonToken token, std::string_view value) {
    told += std::to_string(static_cast<int>(token)) + " " + std::string(value) + "\n";
  });
  return told;
}

TEST(JsonTokens, TextsComeResolvedAndNumbersAsTheyStand) {
  using enum JsonToken;
  auto line = [](JsonToken token, const std::string& value = "") {
    return std::to_string(static_cast<int>(token)) + " " + value + "\n";
  };
  const std::string text =
      " {\"a\\u0041\\n\":[1,-0,2.50,1E+400,123456789012345678901234567890,\"x\\\"\\\\\\/\\b\\f\\r\\t\\u00e9"
      "\\ud83d\\ude00\\u0000\",true,false,null,[ ],{}],\"\":\"plain \xC3\xA9\"} ";
  EXPECT_EQ(tokensOf(text), line(ObjectStart) + line(Name, "aA\n") + line(ArrayStart) + line(Number, "1") +
                                line(Number, "-0") + line(Number, "2.50") + line(Number, "1E+400") +
                                line(Number, "123456789012345678901234567890") +
                                line(Text, std::string("x\"\\/\b\f\r\t\xC3\xA9\xF0\x9F\x98\x80\0", 15)) +
                                line(True) + line(False) + line(Null) + line(ArrayStart) + line(ArrayEnd) +
                                line(ObjectStart) + line(ObjectEnd) + line(ArrayEnd) + line(Name) +
                                line(Text, "plain \xC3\xA9") + line(ObjectEnd));
  EXPECT_EQ(tokensOf("7"), line(Number, "7"));
  EXPECT_EQ(tokensOf("\"\\u00e9\""), line(Text, "\xC3\xA9"));
}

TEST(JsonTokens, ATextThatIsNotJsonRaisesTheParsersErrorAfterTheTokensBeforeIt) {
  for (const ErrorCase& c : errorCases()) {
    try {
      tokensOf(c.text);
      ADD_FAILURE() << c.text;
    } catch (const UnhandledError& e) {
      EXPECT_EQ(std::string(e.what()) + " [" + e.kind + "]", c.expected) << c.text;
    }
  }
  std::string told;
  EXPECT_THROW(readJsonTokens(R"({"a":[1,2})",
                              [&](JsonToken, std::string_view value) { told += std::string(value) + ","; }),
               UnhandledError);
  EXPECT_EQ(told, ",a,,1,2,");
}

TEST(JsonParsing, DeepNestingIsAnErrorNotACrash) {
  std::string deep(100000, '[');
  // Only the kind is compared, as the position would depend on the depth at which the parser gives
  // up.
  EXPECT_NE(errorOf(deep).find("[JsonParsingError]"), std::string::npos);
  std::string ok = std::string(500, '[') + std::string(500, ']');
  EXPECT_EQ(errorOf(ok), "no error");
}

// Holds the process's address space to what it has mapped now and 32 MiB more while it lives, so
// that a parser cannot get the blocks that a 50 MiB text needs.
struct AddressSpaceLimit {
  rlimit saved{};
  AddressSpaceLimit() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    getrlimit(RLIMIT_AS, &saved);
    const rlimit limited{pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) + (32u << 20), saved.rlim_max};
    setrlimit(RLIMIT_AS, &limited);
  }
  ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &saved); }
};

// A parser that cannot get its memory raises std::bad_alloc (the run's "out of memory"), however it
// is called: never "not JSON", and the commands that pass over lines that are not JSON do not pass
// over it. Its first allocation failing leaves simdjson's parser without the stacks of its second
// step, so the parser that comes back is a new one: the next text parses as usual.
TEST(JsonParsing, AParserThatCannotGetItsMemoryRaisesOutOfMemoryAndStaysUsable) {
  if (addressSanitizerBuild) {
    GTEST_SKIP() << "AddressSanitizer's shadow memory lies beyond any address-space limit (the end-to-end tests make "
                    "the allocation fail through its options)";
  }
  TempDir dir;
  const std::string big = "{\"a\":\"" + std::string(50 << 20, 'x') + "\"}";
  const std::string path = writeFile(dir.file("big.json"), big);
  std::string padded = big;
  padded.reserve(big.size() + simdjson::SIMDJSON_PADDING);
  const std::string_view line(padded);
  struct Case {
    const char* name;
    void (*parse)(JsonLineParser& parser, std::string_view line, const std::string& path);
  } cases[] = {
      {"tryParseJsonLine",
       [](JsonLineParser& parser, std::string_view text, const std::string&) {
         JsonNode node;
         (void)tryParseJsonLine(parser, text, node);
       }},
      {"parseJsonLine", [](JsonLineParser& parser, std::string_view text,
                           const std::string&) { (void)parseJsonLine(parser, 2, text); }},
      {"parseJsonText", [](JsonLineParser& parser, std::string_view text,
                           const std::string&) { (void)parseJsonText(parser, text); }},
      {"parseJsonFile",
       [](JsonLineParser& parser, std::string_view, const std::string& file) { (void)parseJsonFile(parser, file); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JsonLineParser parser;
    {
      const AddressSpaceLimit limit;
      EXPECT_THROW(c.parse(parser, line, path), std::bad_alloc);
    }
    EXPECT_EQ(requireText(parseJsonText(parser, R"({"a":"b"})"), "a"), "b");
  }
}

}  // namespace

