#pragma once
// Reading timeline records. The readers' names say whether they raise:
// - raising: requireMember, requireText, requireInt. An absent member raises
//   "key not found: <key>" [KeyError]; a node that is not an object raises
//   "not an object: <key>" [JsonKindError];
// - tolerant, never raising: hasKey, findMember, extractStr, getJsonValue, getJsonDate, textOr, intOr.
#include <simdjson.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

using JsonNode = simdjson::dom::element;

// Raising: the member `key` of `node`.
JsonNode requireMember(JsonNode node, std::string_view key);
// Raising: requireMember followed by textOr / intOr (a member of another kind gives "" / 0).
std::string_view requireText(JsonNode node, std::string_view key);
int64_t requireInt(JsonNode node, std::string_view key);
// Raising only for a node that is not an object ("not an object: <key>" [JsonKindError]): the
// member `key` of `node`, or nothing when it is absent.
std::optional<JsonNode> optionalMember(JsonNode node, std::string_view key);

// Tolerant: the text of a value, or the fallback for any other kind.
std::string_view textOr(JsonNode value, std::string_view fallback = {});
// Tolerant: the integer (fits int64) of a value, or the fallback for any other kind.
int64_t intOr(JsonNode value, int64_t fallback = 0);
bool isJsonInteger(JsonNode value);

// Tolerant: whether `node` is an object that has the member.
bool hasKey(JsonNode node, std::string_view key);
// Tolerant: the member `key` of `node`; false when the node is not an object or lacks it.
bool findMember(JsonNode node, std::string_view key, JsonNode& value);
// Tolerant: the text of a member that may be absent; empty unless it is a text.
std::string_view extractStr(JsonNode node, std::string_view key);
// Tolerant: follows a key path; an integer gives its decimal text, a text itself, anything else
// the fallback.
std::string getJsonValue(JsonNode node, std::initializer_list<std::string_view> keys,
                         std::string_view fallback);
std::string getJsonValue(JsonNode node, std::span<const std::string_view> keys, std::string_view fallback);
// Tolerant: follows a key path to a Unix time in seconds and gives it as a UTC date text
// ("yyyy-MM-dd HH:mm:ss"); a value that is not an integer counts as 0. A key that is missing, or a
// value on the way that is not an object, gives "Unknown".
std::string getJsonDate(JsonNode node, std::span<const std::string_view> keys);

// Has simdjson pick its implementation for this processor, which it would otherwise do on the first
// parse. The choice allocates inside functions of the library that may not throw, where a failed
// allocation ends the process: made here, at start, before anything is written, such a failure ends
// the run with the out-of-memory report and exit code 1. Raises std::bad_alloc when the library's
// own state cannot be made.
void chooseJsonImplementation();

// One reusable parser for the lines of a timeline.
struct JsonLineParser {
  simdjson::dom::parser parser;
  std::string scratch;  // used only when a line needs rewriting (numbers beyond the parser's range)
};
// Parses one line of a timeline. `line` must be followed by simdjson::SIMDJSON_PADDING readable
// bytes (LineReader guarantees it). A line that is not JSON raises
// "input(<lineNumber>, <column>) Error: <token> expected" [JsonParsingError], so that the user can
// find the record in the timeline. The result is valid until the next call with the same parser.
// Every parse below raises std::bad_alloc (the run's "out of memory") when the parser fails for
// want of memory, or for any other reason of its own that is not about the text.
JsonNode parseJsonLine(JsonLineParser& parser, int64_t lineNumber, std::string_view line);
// parseJsonLine for the commands that pass over what is not JSON: false instead of the error.
bool tryParseJsonLine(JsonLineParser& parser, std::string_view line, JsonNode& value);
// Parses a whole text, copied first, so it needs no padding; error positions are counted within
// the text, from line 1.
JsonNode parseJsonText(JsonLineParser& parser, std::string_view text);
// parseJsonText of a whole file; a file that cannot be read gives "cannot open: <path>" [IOError].
JsonNode parseJsonFile(JsonLineParser& parser, const std::string& path);
// The parse-error message for a text that is not one JSON value, its first line numbered
// `firstLine` (exposed for tests).
std::string jsonErrorMessage(std::string_view text, int64_t firstLine = 1);

// The tokens of a JSON text, as readJsonTokens tells them.
enum class JsonToken { ObjectStart, ObjectEnd, ArrayStart, ArrayEnd, Name, Text, Number, True, False, Null };
using JsonTokenHandler = std::function<void(JsonToken token, std::string_view value)>;
// Reads one JSON text in a single pass, without a parse tree, for texts whose tree would take too
// much memory: `onToken` is told of each token in the order of the text, a member name or a text
// with its escapes resolved, a number as it stands (`value` is empty for the others, and lasts
// for the call only). It takes the texts that parseJsonText takes, numbers beyond the parser's
// range included, and keeps no more than the nesting and, for a text with escapes, its resolved
// form. A text that is not one JSON value raises parseJsonText's error, once the tokens before
// the fault have been told.
void readJsonTokens(std::string_view text, const JsonTokenHandler& onToken);
