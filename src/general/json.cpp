#include "general/json.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "general/errors.h"
#include "general/file_descriptor.h"
#include "general/timestamp.h"
#include "general/utf8.h"

namespace {

// The process's end while simdjson picks its implementation. The choice fails in no other way than
// by an allocation that throws std::bad_alloc inside one of the library's functions that may not
// throw, which then calls std::terminate while the exception is still on its way (so that it is
// not the current exception): the out-of-memory report.
[[noreturn]] void endForWantOfMemory() {
  writeAll(2, outOfMemoryReport.data(), outOfMemoryReport.size());
  _exit(1);
}

struct TerminateHandler {
  std::terminate_handler replaced;
  explicit TerminateHandler(std::terminate_handler handler) : replaced(std::set_terminate(handler)) {}
  ~TerminateHandler() { std::set_terminate(replaced); }
  TerminateHandler(const TerminateHandler&) = delete;
  TerminateHandler& operator=(const TerminateHandler&) = delete;
};

}  // namespace

void chooseJsonImplementation() {
  const TerminateHandler handler(endForWantOfMemory);
  // Any call of the implementation that is chosen on first use makes the choice.
  (void)simdjson::get_active_implementation()->name();
}

std::optional<JsonNode> optionalMember(JsonNode node, std::string_view key) {
  simdjson::dom::object object;
  if (node.get_object().get(object) != simdjson::SUCCESS) {
    raiseError("not an object: " + std::string(key), "JsonKindError");
  }
  JsonNode value;
  // A member whose value is null is present and comes back as a node; nullopt means that the key
  // is absent.
  if (object.at_key(key).get(value) != simdjson::SUCCESS) return std::nullopt;
  return value;
}

JsonNode requireMember(JsonNode node, std::string_view key) {
  std::optional<JsonNode> value = optionalMember(node, key);
  if (!value) raiseError("key not found: " + std::string(key), "KeyError");
  return *value;
}

std::string_view textOr(JsonNode value, std::string_view fallback) {
  std::string_view text;
  if (value.get_string().get(text) == simdjson::SUCCESS) return text;
  return fallback;
}

// simdjson gives INT64 to integers up to 9223372036854775807 and UINT64 to larger ones that fit 64
// bits, so those do not count as integers here, and neither does 1.0.
bool isJsonInteger(JsonNode value) { return value.type() == simdjson::dom::element_type::INT64; }

int64_t intOr(JsonNode value, int64_t fallback) {
  if (!isJsonInteger(value)) return fallback;
  // value_unsafe skips the error check, which the type test above has already settled.
  return value.get_int64().value_unsafe();
}

std::string_view requireText(JsonNode node, std::string_view key) { return textOr(requireMember(node, key)); }

int64_t requireInt(JsonNode node, std::string_view key) { return intOr(requireMember(node, key)); }

// Unlike optionalMember, this treats a node that is not an object like a missing key, which is
// what keeps the readers built on it from raising.
bool findMember(JsonNode node, std::string_view key, JsonNode& value) {
  simdjson::dom::object object;
  if (node.get_object().get(object) != simdjson::SUCCESS) return false;
  return object.at_key(key).get(value) == simdjson::SUCCESS;
}

bool hasKey(JsonNode node, std::string_view key) {
  JsonNode value;
  return findMember(node, key, value);
}

std::string_view extractStr(JsonNode node, std::string_view key) {
  JsonNode value;
  if (!findMember(node, key, value)) return {};
  return textOr(value);
}

namespace {

// Steps into each key of the path in turn; false when a key is missing or a value on the way is
// not an object.
bool followPath(JsonNode node, std::span<const std::string_view> keys, JsonNode& value) {
  // For {"a":{"b":5}} and the keys a, b, value becomes the whole node, then {"b":5}, then 5. An
  // empty path gives the node itself.
  value = node;
  for (std::string_view key : keys) {
    JsonNode next;
    if (!findMember(value, key, next)) return false;
    value = next;
  }
  return true;
}

}  // namespace

std::string getJsonValue(JsonNode node, std::initializer_list<std::string_view> keys, std::string_view fallback) {
  return getJsonValue(node, std::span(keys.begin(), keys.size()), fallback);
}

std::string getJsonValue(JsonNode node, std::span<const std::string_view> keys, std::string_view fallback) {
  JsonNode current;
  if (!followPath(node, keys, current)) return std::string(fallback);
  // The number 5 gives "5", while 5.5, true, null, objects and arrays drop through to the
  // fallback.
  if (isJsonInteger(current)) return std::to_string(current.get_int64().value_unsafe());
  std::string_view text;
  if (current.get_string().get(text) == simdjson::SUCCESS) return std::string(text);
  return std::string(fallback);
}

std::string getJsonDate(JsonNode node, std::span<const std::string_view> keys) {
  JsonNode value;
  if (!followPath(node, keys, value)) return "Unknown";
  // A null, text or fraction that is present becomes 0 and shows as 1970-01-01 00:00:00, which
  // keeps it distinct from a missing key.
  return formatUtcTime(intOr(value, 0));
}

namespace {

// A strict JSON scanner, used only after the fast parser has refused a line: it finds where the
// text stops being JSON and what was expected there, and it can rewrite numbers that the fast
// parser cannot hold (integers beyond 64 bits, floating-point numbers beyond double range).
// It keeps its own stack, so nesting depth cannot exhaust the call stack.
struct Scan {
  std::string_view text;
  size_t pos = 0;
  std::string expected;  // empty while the text is valid
  size_t errorPos = 0;
  std::string* rewrite = nullptr;  // when set, receives the text with out-of-range numbers replaced
  size_t copied = 0;               // bytes of `text` already passed on to `rewrite`
  const JsonTokenHandler* onToken = nullptr;  // when set, told of each token read whole
  std::string resolved;                       // a text told with its escapes resolved
};

// simdjson refuses nesting beyond its limit even in valid JSON, so the scanner needs a limit too,
// or it would find nothing to report.
constexpr size_t maxDepth = simdjson::DEFAULT_MAX_DEPTH;

void fail(Scan& s, std::string what) {
  // The first failure wins. An empty expected doubles as the sign of valid text, so `what` must
  // not be empty.
  if (s.expected.empty()) {
    s.expected = std::move(what);
    s.errorPos = s.pos;
  }
}

void skipSpace(Scan& s) {
  while (s.pos < s.text.size()) {
    char c = s.text[s.pos];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
    ++s.pos;
  }
}

// Reads up to four hexadecimal digits at `at` into `value`; returns how many there were.
size_t readHexDigits(std::string_view text, size_t at, uint32_t& value) {
  value = 0;
  size_t count = 0;
  for (; count < 4 && at + count < text.size(); ++count) {
    const char c = text[at + count];
    if (!std::isxdigit(static_cast<unsigned char>(c))) break;
    value = value * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return count;
}

bool scanString(Scan& s) {
  ++s.pos;  // opening quote
  while (s.pos < s.text.size()) {
    unsigned char c = static_cast<unsigned char>(s.text[s.pos]);
    if (c == '"') {
      ++s.pos;
      return true;
    }
    if (c < 0x20) {
      fail(s, "escaped control character");
      return false;
    }
    if (c == '\\') {
      ++s.pos;
      if (s.pos >= s.text.size()) break;
      char e = s.text[s.pos];
      if (e == 'u') {
        const size_t escape = s.pos - 1;  // its backslash
        uint32_t unit = 0;
        const size_t digits = readHexDigits(s.text, s.pos + 1, unit);
        if (digits < 4) {
          s.pos += digits + 1;
          fail(s, "hexadecimal digit");
          return false;
        }
        s.pos += 5;
        if (unit >= 0xD800 && unit <= 0xDFFF) {
          // A UTF-16 surrogate is a character only as a high one directly followed by an escaped
          // low one; the fast parser refuses any other, so the report must point at it.
          uint32_t low = 0;
          const bool paired =
              unit <= 0xDBFF && s.text.substr(s.pos, 2) == "\\u" && readHexDigits(s.text, s.pos + 2, low) == 4;
          if (!paired || low < 0xDC00 || low > 0xDFFF) {
            s.pos = escape;
            fail(s, "surrogate pair");
            return false;
          }
          s.pos += 6;
        }
      } else if (std::string_view("\"\\/bfnrt").find(e) != std::string_view::npos) {
        ++s.pos;
      } else {
        fail(s, "escape sequence");
        return false;
      }
      continue;
    }
    uint32_t codePoint = 0;
    size_t n = 0;
    if (!decodeUtf8(s.text, s.pos, codePoint, n)) {
      fail(s, "valid UTF-8");
      return false;
    }
    s.pos += n;
  }
  fail(s, "\"");
  return false;
}

// Needs pos at '-' or a digit. What follows the number is left to scanDocument.
bool scanNumber(Scan& s) {
  size_t begin = s.pos;
  auto digit = [&](size_t i) { return i < s.text.size() && s.text[i] >= '0' && s.text[i] <= '9'; };
  if (s.text[s.pos] == '-') ++s.pos;
  if (!digit(s.pos)) {
    fail(s, "digit");
    return false;
  }
  // A leading zero stands alone: [012] stops after the 0, and scanDocument then reports "]
  // expected" at the 1, column 3.
  if (s.text[s.pos] == '0') {
    ++s.pos;
  } else {
    while (digit(s.pos)) ++s.pos;
  }
  bool integer = true;
  if (s.pos < s.text.size() && s.text[s.pos] == '.') {
    integer = false;
    ++s.pos;
    if (!digit(s.pos)) {
      fail(s, "digit");
      return false;
    }
    while (digit(s.pos)) ++s.pos;
  }
  if (s.pos < s.text.size() && (s.text[s.pos] == 'e' || s.text[s.pos] == 'E')) {
    integer = false;
    ++s.pos;
    if (s.pos < s.text.size() && (s.text[s.pos] == '+' || s.text[s.pos] == '-')) ++s.pos;
    if (!digit(s.pos)) {
      fail(s, "digit");
      return false;
    }
    while (digit(s.pos)) ++s.pos;
  }
  if (s.rewrite) {
    std::string_view token = s.text.substr(begin, s.pos - begin);
    bool representable;
    if (integer) {
      int64_t v;
      // Integers outside int64 are replaced even if simdjson could hold them as UINT64, such as
      // 9223372036854775808. isJsonInteger is false for that type and for 0.5 alike, so readers
      // see no difference.
      auto r = std::from_chars(token.data(), token.data() + token.size(), v);
      representable = r.ec == std::errc();
    } else {
      // strtod needs a null-terminated string, which a view into the line is not. It leaves errno
      // alone on success, so a stale ERANGE would make 1.5 look out of range.
      std::string copy(token);
      errno = 0;
      double d = std::strtod(copy.c_str(), nullptr);
      (void)d;
      representable = errno != ERANGE;
    }
    if (!representable) {
      // Any such number reads as "another kind" than integer or text, like every
      // floating-point number; 0.5 keeps that kind and fits every parser.
      s.rewrite->append(s.text.substr(s.copied, begin - s.copied));
      s.rewrite->append("0.5");
      // In {"a":1e999,"b":2} the number spans bytes 5 to 9: the first 5 bytes are copied, 0.5
      // follows and copied becomes 10. The rest waits for the next replacement or for tryParse.
      s.copied = s.pos;
    }
  }
  return true;
}

bool scanLiteral(Scan& s, std::string_view word) {
  // substr stops at the end of the text, so a cut-off "tru" compares unequal instead of being read
  // past its end. pos stays at the start of the word for the message.
  if (s.text.substr(s.pos, word.size()) != word) {
    fail(s, "value");
    return false;
  }
  s.pos += word.size();
  return true;
}

void tell(Scan& s, JsonToken token, std::string_view value = {}) {
  if (s.onToken != nullptr) (*s.onToken)(token, value);
}

// The characters of a text that scanString has found valid, its escapes resolved.
void resolveEscapes(std::string_view raw, std::string& out) {
  out.clear();
  for (size_t i = 0;;) {
    const size_t backslash = raw.find('\\', i);
    out.append(raw.substr(i, backslash - i));
    if (backslash == std::string_view::npos) return;
    const char escaped = raw[backslash + 1];
    i = backslash + 2;
    if (escaped != 'u') {
      static constexpr std::string_view from = "\"\\/bfnrt", to = "\"\\/\b\f\n\r\t";
      out += to[from.find(escaped)];
      continue;
    }
    uint32_t unit = 0;
    readHexDigits(raw, i, unit);
    i += 4;
    if (unit >= 0xD800 && unit <= 0xDBFF) {  // followed by an escaped low surrogate
      uint32_t low = 0;
      readHexDigits(raw, i + 2, low);
      i += 6;
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    appendUtf8(out, unit);
  }
}

// Tells of the text just scanned from its opening quote at `start`; one without escapes is told
// as it stands in the text, without a copy.
void tellText(Scan& s, JsonToken token, size_t start) {
  if (s.onToken == nullptr) return;
  const std::string_view raw = s.text.substr(start + 1, s.pos - start - 2);
  if (raw.find('\\') == std::string_view::npos) {
    (*s.onToken)(token, raw);
    return;
  }
  resolveEscapes(raw, s.resolved);
  (*s.onToken)(token, s.resolved);
}

// Scans one JSON value followed by the end of the text.
void scanDocument(Scan& s) {
  // Each frame: '{' or '['.
  std::vector<char> stack;
  enum class Want { Value, KeyOrEnd, Key, Colon, CommaOrEnd };
  Want want = Want::Value;
  bool done = false;
  while (!done) {
    skipSpace(s);
    if (s.pos >= s.text.size() && want == Want::Value && stack.empty()) {
      fail(s, "{");
      return;
    }
    if (want == Want::Value || want == Want::KeyOrEnd) {
      if (s.pos >= s.text.size()) {
        fail(s, want == Want::Value ? "value" : "string literal");
        return;
      }
      char c = s.text[s.pos];
      if (want == Want::KeyOrEnd) {
        if (c == '}') {
          ++s.pos;
          stack.pop_back();
          tell(s, JsonToken::ObjectEnd);
          want = Want::CommaOrEnd;
          if (stack.empty()) done = true;
          continue;
        }
        if (c != '"') {
          fail(s, "string literal");
          return;
        }
        const size_t start = s.pos;
        if (!scanString(s)) return;
        tellText(s, JsonToken::Name, start);
        want = Want::Colon;
        continue;
      }
      bool scalar = true;
      switch (c) {
        case '{':
        case '[':
          if (stack.size() >= maxDepth) {
            fail(s, "nesting depth of at most " + std::to_string(maxDepth));
            return;
          }
          stack.push_back(c);
          ++s.pos;
          scalar = false;
          tell(s, c == '{' ? JsonToken::ObjectStart : JsonToken::ArrayStart);
          if (c == '{') {
            want = Want::KeyOrEnd;
          } else {
            skipSpace(s);
            if (s.pos < s.text.size() && s.text[s.pos] == ']') {
              ++s.pos;
              stack.pop_back();
              tell(s, JsonToken::ArrayEnd);
              want = Want::CommaOrEnd;
              if (stack.empty()) done = true;
            } else {
              want = Want::Value;
            }
          }
          break;
        case '"': {
          const size_t start = s.pos;
          if (!scanString(s)) return;
          tellText(s, JsonToken::Text, start);
          break;
        }
        case 't':
          if (!scanLiteral(s, "true")) return;
          tell(s, JsonToken::True);
          break;
        case 'f':
          if (!scanLiteral(s, "false")) return;
          tell(s, JsonToken::False);
          break;
        case 'n':
          if (!scanLiteral(s, "null")) return;
          tell(s, JsonToken::Null);
          break;
        default:
          if (c == '-' || (c >= '0' && c <= '9')) {
            const size_t start = s.pos;
            if (!scanNumber(s)) return;
            tell(s, JsonToken::Number, s.text.substr(start, s.pos - start));
          } else {
            fail(s, stack.empty() ? "{" : "value");
            return;
          }
      }
      if (scalar) {
        want = Want::CommaOrEnd;
        if (stack.empty()) done = true;
      }
      continue;
    }
    if (want == Want::Key) {
      if (s.pos >= s.text.size() || s.text[s.pos] != '"') {
        fail(s, "string literal");
        return;
      }
      const size_t start = s.pos;
      if (!scanString(s)) return;
      tellText(s, JsonToken::Name, start);
      want = Want::Colon;
      continue;
    }
    if (want == Want::Colon) {
      if (s.pos >= s.text.size() || s.text[s.pos] != ':') {
        fail(s, ":");
        return;
      }
      ++s.pos;
      want = Want::Value;
      continue;
    }
    // CommaOrEnd inside a container
    char close = stack.back() == '{' ? '}' : ']';
    if (s.pos < s.text.size() && s.text[s.pos] == ',') {
      ++s.pos;
      want = stack.back() == '{' ? Want::Key : Want::Value;
      continue;
    }
    if (s.pos < s.text.size() && s.text[s.pos] == close) {
      ++s.pos;
      stack.pop_back();
      tell(s, close == '}' ? JsonToken::ObjectEnd : JsonToken::ArrayEnd);
      if (stack.empty()) done = true;
      continue;
    }
    fail(s, std::string(1, close));
    return;
  }
  skipSpace(s);
  if (s.pos < s.text.size()) fail(s, "EOF");
}

// Columns count bytes from 1, so a two-byte character moves the column by 2. With firstLine 7, an
// error at offset 3, one blank into the second line, is reported as input(8, 2).
std::string positionMessage(std::string_view text, size_t errorPos, const std::string& expected, int64_t firstLine) {
  int64_t line = firstLine;
  size_t column = 1;
  for (size_t i = 0; i < errorPos && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "input(" + std::to_string(line) + ", " + std::to_string(column) + ") Error: " + expected + " expected";
}

// Whether the parser refused a number it cannot hold: NUMBER_ERROR, or BIGINT_ERROR for an integer
// beyond 64 bits in the simdjson versions that have that code.
template <typename Code>
bool isNumberRangeError(Code error) {
  // The test depends on the template parameter, so a missing enumerator makes it false instead of
  // stopping the compilation.
  if constexpr (requires { Code::BIGINT_ERROR; }) {
    return error == simdjson::NUMBER_ERROR || error == Code::BIGINT_ERROR;
  } else {
    return error == simdjson::NUMBER_ERROR;
  }
}

// Whether the parser refused the text itself: it is not JSON, nests deeper than the parser's
// limit, or is larger than the parser takes (a line never is: the line limit is far below). Every
// other error is the parser's own failure, an allocation above all, and says nothing of the text.
bool isTextError(simdjson::error_code error) {
  if (isNumberRangeError(error)) return true;
  switch (error) {
    case simdjson::CAPACITY:
    case simdjson::TAPE_ERROR:
    case simdjson::DEPTH_ERROR:
    case simdjson::STRING_ERROR:
    case simdjson::T_ATOM_ERROR:
    case simdjson::F_ATOM_ERROR:
    case simdjson::N_ATOM_ERROR:
    case simdjson::UTF8_ERROR:
    case simdjson::EMPTY:
    case simdjson::UNESCAPED_CHARS:
    case simdjson::UNCLOSED_STRING:
    case simdjson::INCOMPLETE_ARRAY_OR_OBJECT:
    case simdjson::TRAILING_CONTENT:
      return true;
    default:
      return false;
  }
}

// Parses one JSON text, copied first unless it is padded. A failure of the parser itself ends the
// run with "out of memory", never "not JSON". The parser is replaced by a new one first: one whose
// first allocation failed is left without the stacks of its second step, and the next text it
// parsed would be read through a null pointer (or refused as nested too deep), on this thread or
// on the worker that goes on to its next chunk while the run ends.
simdjson::error_code parseText(JsonLineParser& p, std::string_view text, bool padded, JsonNode& doc) {
  const simdjson::error_code error = p.parser.parse(text.data(), text.size(), !padded).get(doc);
  if (error != simdjson::SUCCESS && !isTextError(error)) {
    p.parser = simdjson::dom::parser();
    throw std::bad_alloc();
  }
  return error;
}

// Parses one JSON text; false when it is not JSON.
bool tryParse(JsonLineParser& p, std::string_view text, bool padded, JsonNode& doc) {
  const simdjson::error_code error = parseText(p, text, padded, doc);
  if (error == simdjson::SUCCESS) return true;
  if (isNumberRangeError(error)) {
    // Valid JSON with numbers outside what the fast parser holds: rewrite those numbers.
    Scan s;
    s.text = text;
    p.scratch.clear();
    s.rewrite = &p.scratch;
    scanDocument(s);
    if (s.expected.empty()) {
      p.scratch.append(text.substr(s.copied));
      return parseText(p, p.scratch, false, doc) == simdjson::SUCCESS;
    }
  }
  return false;
}

JsonNode parseWithRetry(JsonLineParser& p, std::string_view text, bool padded, int64_t firstLine) {
  JsonNode doc;
  if (tryParse(p, text, padded, doc)) return doc;
  // The position is worked out only on this path, so lines that parse pay nothing for it.
  raiseError(jsonErrorMessage(text, firstLine), "JsonParsingError");
}

}  // namespace

std::string jsonErrorMessage(std::string_view text, int64_t firstLine) {
  Scan s;
  s.text = text;
  scanDocument(s);
  // When the scanner finds no error in text the parser refused, the position just past the end is
  // given: column 4 for a text of 3 bytes on one line.
  if (s.expected.empty()) return positionMessage(text, text.size(), "value", firstLine);
  return positionMessage(text, s.errorPos, s.expected, firstLine);
}

void readJsonTokens(std::string_view text, const JsonTokenHandler& onToken) {
  Scan s;
  s.text = text;
  s.onToken = &onToken;
  scanDocument(s);
  if (!s.expected.empty()) raiseError(positionMessage(text, s.errorPos, s.expected, 1), "JsonParsingError");
}

JsonNode parseJsonLine(JsonLineParser& parser, int64_t lineNumber, std::string_view line) {
  return parseWithRetry(parser, line, true, lineNumber);
}

JsonNode parseJsonText(JsonLineParser& parser, std::string_view text) { return parseWithRetry(parser, text, false, 1); }

JsonNode parseJsonFile(JsonLineParser& parser, const std::string& path) {
  simdjson::padded_string text;
  const simdjson::error_code error = simdjson::padded_string::load(path).get(text);
  // The stream that reads the file is allocated too: its failure leaves ENOMEM.
  if (error == simdjson::MEMALLOC || (error == simdjson::IO_ERROR && errno == ENOMEM)) throw std::bad_alloc();
  if (error != simdjson::SUCCESS) raiseError("cannot open: " + path, "IOError");
  return parseWithRetry(parser, text, true, 1);
}

// Numbers out of range are still rewritten and accepted here; only the scan for an error message
// is left out.
bool tryParseJsonLine(JsonLineParser& parser, std::string_view line, JsonNode& value) {
  return tryParse(parser, line, true, value);
}
