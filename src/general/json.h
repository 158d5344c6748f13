#pragma once
// Reading timeline records. Direct reads fail like a missing dictionary key; tolerant reads never fail.
#include <simdjson.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

using JsonNode = simdjson::dom::element;

// Direct member lookup: "key not found: <key>" [KeyError] when absent,
// "not an object: <key>" [JsonKindError] when the node is not an object.
JsonNode member(JsonNode node, std::string_view key);
// Text of a value, or the default for any other kind.
std::string_view textOf(JsonNode value, std::string_view fallback = {});
// Integer (fits int64) of a value, or the default for any other kind.
int64_t intOf(JsonNode value, int64_t fallback = 0);
bool isJsonInteger(JsonNode value);

// member() followed by textOf() / intOf().
std::string_view readText(JsonNode node, std::string_view key);
int64_t readInt(JsonNode node, std::string_view key);

bool hasKey(JsonNode node, std::string_view key);
// The text of a member that may be absent; empty unless it is a text.
std::string_view extractStr(JsonNode node, std::string_view key);
// Follows a key path; an integer gives its decimal text, a text itself, anything else the default.
std::string getJsonValue(JsonNode node, std::initializer_list<std::string_view> keys,
                         std::string_view fallback);

// One reusable parser for the lines of a timeline.
struct JsonLineParser {
  simdjson::dom::parser parser;
  std::string scratch;  // used only when a line needs rewriting (numbers beyond the parser's range)
};
// Parses one line. `line` must be followed by simdjson::SIMDJSON_PADDING readable bytes
// (LineReader guarantees it); `padded` false copies it first. A line that is not JSON raises
// "input(<line>, <column>) Error: <token> expected" [JsonParsingError].
// The result is valid until the next call with the same parser.
JsonNode parseJsonLine(JsonLineParser& parser, std::string_view line, bool padded = true);
// The parse-error message for a text that is not one JSON value (exposed for tests).
std::string jsonErrorMessage(std::string_view text);
