#include "commands/virustotal/vt_response.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "general/json.h"
#include "support/support.h"
#include "support/tree_cells.h"

namespace {

// The element as the JSON writer itself gives it: the answer read and printed by nlohmann-json
// with an indent of 2, each line after the first one level deeper.
std::string writerElement(const std::string& body) {
  const std::string pretty =
      nlohmann::ordered_json::parse(body).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  std::string element;
  for (const char c : pretty) {
    element += c;
    if (c == '\n') element += "  ";
  }
  return element;
}

std::string formatted(const std::string& body, size_t maxBytes = maxResponseElementBytes) {
  std::string element;
  EXPECT_TRUE(formatResponseElement(body, element, maxBytes)) << body;
  return element;
}

TEST(VtResponse, OrdinaryAnswersGetTheWritersBytes) {
  std::vector<std::string> bodies;
  const std::filesystem::path fixtures =
      std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "fixtures/virustotal";
  for (const auto& file : std::filesystem::directory_iterator(fixtures)) bodies.push_back(readFile(file.path()));
  ASSERT_GE(bodies.size(), 7u);
  bodies.insert(bodies.end(), {
      // Numbers: integers of 64 bits signed or not, beyond them (a double), fractions, exponents,
      // an underflow, the extremes of a double.
      R"([0,-0,7,-12,9223372036854775807,-9223372036854775808,-9223372036854775809,18446744073709551615,)"
      R"(18446744073709551616,123456789012345678901234567890,-0.0,0.0,1.0,2.50,0.1,1e5,1E+5,1e-7,2.5e-3,)"
      R"(1.7976931348623157e308,5e-324,1e-400,12345678901234567890.5,1e15,1e16,100000000000000000000.0])",
      // Texts: escapes of every kind, escaped and raw non-ASCII, a surrogate pair, DEL.
      R"({"s":"\"\\\/\b\f\n\r\t\u0000\u001f\u007f\u00e9\ud83d\ude00 é €","\u0041\n":"","":"x"})",
      "{\"del\":\"\x7f\"}",
      // Empty and nested containers, literals, white space between every token.
      " { \"a\" : [ ] , \"o\" : { } , \"n\" : [ [ [ ] ] , { \"x\" : null } ] , \"t\" : true , \"f\" : false } \r\n",
      "[[],{},[{}],[[1,2],[3]]]",
      // Lone scalars.
      "7", "-1.5e10", "\"text\"", "true", "null", "[]", "{}",
  });
  for (const std::string& body : bodies) EXPECT_EQ(formatted(body), writerElement(body)) << body;
}

TEST(VtResponse, TheElementKeepsToTheAnswerWhereTheWriterCannot) {
  struct Case {
    std::string body;
    std::string element;
  } cases[] = {
      // Beyond the range of a double: written as received, wherever they stand.
      {R"({"reputation":1e400,"votes":[-1E+400,2]})",
       "{\n    \"reputation\": 1e400,\n    \"votes\": [\n      -1E+400,\n      2\n    ]\n  }"},
      {"1e400", "1e400"},
      {"[123e99999999999999999999]", "[\n    123e99999999999999999999\n  ]"},
      // A name given twice keeps its first member, as the result's cells do, at every level and
      // also when the names match only once their escapes are read.
      {R"({"data":{"m":0,"m":9},"d\u0061ta":{"m":9},"x":1})",
       "{\n    \"data\": {\n      \"m\": 0\n    },\n    \"x\": 1\n  }"},
      {R"({"a":1,"a":2,"a":3})", "{\n    \"a\": 1\n  }"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatted(c.body), c.element) << c.body;
}

TEST(VtResponse, TheElementIsBoundedInSize) {
  const std::string body = "[[1,2],[3]]";
  const std::string element = writerElement(body);
  EXPECT_EQ(formatted(body, element.size()), element);
  std::string cut;
  EXPECT_FALSE(formatResponseElement(body, cut, element.size() - 1));
  EXPECT_LE(cut.size(), element.size());
  // One level of nesting more multiplies the indents of every number below it.
  std::string wide = std::string(60, '[');
  for (int i = 0; i < 1000; ++i) wide += "0,";
  wide += "0";
  wide.append(60, ']');
  EXPECT_FALSE(formatResponseElement(wide, cut, 100000));
  EXPECT_LT(cut.size(), 100000u + 200u);
}

TEST(VtResponse, TheCellsReadInOnePassAreTheOnesOfTheParsedAnswer) {
  std::vector<std::string> bodies;
  const std::filesystem::path fixtures =
      std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "fixtures/virustotal";
  for (const auto& file : std::filesystem::directory_iterator(fixtures)) bodies.push_back(readFile(file.path()));
  const std::string stats = R"("last_analysis_stats":{"malicious":)";
  bodies.insert(bodies.end(), {
      // Integers of 64 bits signed only, at a value's path and at a date's.
      R"({"data":{"attributes":{"last_analysis_stats":{"malicious":-0,"harmless":9223372036854775808,)"
      R"("suspicious":-9223372036854775808,"undetected":1.0},"reputation":1e400,"creation_date":-1,)"
      R"("last_analysis_date":12345678901234567890123,"whois_date":"2020","first_seen_itw_date":true}}})",
      // Texts with escapes; containers and literals where a cell is.
      R"({"data":{"attributes":{"whois":"a\n\u00e9\"","registrar":{},"network":[],"country":null,)"
      R"("last_https_certificate":{"issuer":{"C":"\u0044E","O":["x"]},"subject":{"CN":false}}}}})",
      // A name given twice counts with its first member, at every level, also when the names match
      // only once their escapes are read; a later member of another object does not count.
      R"({"data":{"attributes":{)" + stats + R"(1},)" + stats + R"(2}},"attributes":{)" + stats + R"(3}}},)"
      R"("d\u0061ta":{"attributes":{"reputation":4}},"x":{"data":{"attributes":{"reputation":5}}}})",
      R"({"data":{"attributes":null},"data":{"attributes":{"reputation":6}}})",
      R"({"data":{"x":{"attributes":{"reputation":7}},"attributes":{"reputation":8}}})",
      // Paths through what is not an object.
      R"({"data":[{"attributes":{"reputation":9}}]})", R"({"data":{"attributes":"text"}})", R"([{"data":1}])",
      "7", "\"text\"", "null", "{}",
  });
  for (const LookupKind* kind : {&domainLookup, &hashLookup, &ipLookup}) {
    for (const std::string& body : bodies) {
      RowTable row(kind->columns.size());
      EXPECT_TRUE(readResponse(body, *kind, row, nullptr));
      JsonLineParser parser;
      EXPECT_EQ(row, treeCells(*kind, parseJsonText(parser, body))) << kind->title << ": " << body;
    }
  }
}

// Reading an answer holds the cells and the element, never a copy of the answer: an answer of
// 2 MiB that keeps a count alone is read holding a few bytes, and its element is told of before
// it grows.
TEST(VtResponse, AReadingTellsOfWhatItKeepsBeforeItGrows) {
  std::string body = R"({"data":{"attributes":{"last_analysis_stats":{"malicious":1}}},"a":[)";
  while (body.size() < (2u << 20)) body += "0,";
  body += "0]}";
  size_t told = 0;
  const ReadingGrowth onGrowth = [&](size_t bytes) {
    EXPECT_GT(bytes, told);
    told = bytes;
  };
  RowTable row(hashLookup.columns.size());
  EXPECT_TRUE(readResponse(body, hashLookup, row, nullptr, maxResponseElementBytes, onGrowth));
  EXPECT_EQ(row[columnIndex(hashLookup, "MaliciousCount")], "1");
  EXPECT_LT(told, 64u << 10);
  told = 0;
  std::string element;
  EXPECT_TRUE(readResponse(body, hashLookup, row, &element, maxResponseElementBytes, onGrowth));
  EXPECT_GE(told, element.capacity());
  EXPECT_EQ(element, formatted(body));
}

TEST(VtResponse, NestingIsCountedOutsideTexts) {
  struct Case {
    std::string text;
    size_t levels;
    bool deeper;
  } cases[] = {
      {"7", 0, false},
      {"{}", 0, true},
      {"{}", 1, false},
      {std::string(64, '[') + std::string(64, ']'), 64, false},
      {std::string(65, '[') + std::string(65, ']'), 64, true},
      {"[[],[],[]]", 1, true},
      {"[[],[],[]]", 2, false},
      {R"({"a":"[[[{{{"})", 1, false},
      {R"(["\"[[[", "\\", []])", 1, true},
      {R"(["\\"] [[)", 2, false},
      {"]]]]{[", 1, true},  // not JSON: what counts is how far it goes in
  };
  for (const Case& c : cases) EXPECT_EQ(nestsDeeperThan(c.text, c.levels), c.deeper) << c.text;
}

}  // namespace
