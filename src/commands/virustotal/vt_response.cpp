#include "commands/virustotal/vt_response.h"

#include <simdjson.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <unordered_set>
#include <utility>

#include "general/errors.h"
#include "general/text_hash.h"

bool nestsDeeperThan(std::string_view text, size_t levels) {
  size_t depth = 0;
  bool inText = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inText) {
      if (c == '\\') {
        ++i;  // the escaped character, a quote or a backslash included
      } else if (c == '"') {
        inText = false;
      }
    } else if (c == '"') {
      inText = true;
    } else if (c == '[' || c == '{') {
      if (++depth > levels) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

namespace {

namespace ondemand = simdjson::ondemand;

// The answer is read through simdjson's on-demand parser, which gives each number's text as it
// stands; the JSON writer (nlohmann-json) prints every scalar, so that ordinary answers keep the
// bytes the writer gives them.
struct Writer {
  std::string& out;
  size_t maxBytes;
};

struct TooLarge {};

void check(simdjson::error_code error) {
  if (error != simdjson::SUCCESS) raiseError(simdjson::error_message(error), "JsonParsingError");
}

// A line break and the indent of `level`. The indents are what multiply an answer's size, and
// between two line breaks the element grows by one value at most (a text no longer than in the
// answer, a number of some 25 bytes at most), so the bound is checked here.
void newLine(Writer& writer, size_t level) {
  if (writer.out.size() > writer.maxBytes) throw TooLarge{};
  writer.out += '\n';
  writer.out.append(2 * level, ' ');
}

void appendText(std::string& out, std::string_view text) {
  out += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// An integer's digits when the text is one that fits `Integer`.
template <typename Integer>
bool appendInteger(std::string& out, std::string_view token) {
  Integer value = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (error != std::errc() || end != token.data() + token.size()) return false;
  out += std::to_string(value);
  return true;
}

// The number as the writer prints what its reader makes of it: an integer that fits 64 bits,
// signed or not, as its digits ("-0" as "0"), any other number as a double; one beyond the range
// of a double, which the writer cannot hold, as received.
void appendNumber(std::string& out, std::string_view token) {
  token = token.substr(0, token.find_last_not_of(" \t\n\r") + 1);  // the parser's token runs to the next
  if (token.find_first_of(".eE") == std::string_view::npos &&
      (token.starts_with('-') ? appendInteger<int64_t>(out, token) : appendInteger<uint64_t>(out, token))) {
    return;
  }
  const std::string copy(token);
  const double value = std::strtod(copy.c_str(), nullptr);
  if (std::isfinite(value)) {
    out += nlohmann::json(value).dump();
  } else {
    out += token;
  }
}

std::string_view rawToken(ondemand::value& value) { return value.raw_json_token(); }
std::string_view rawToken(ondemand::document& document) {
  std::string_view token;
  check(document.raw_json_token().get(token));
  return token;
}

// A value inside the answer, or the answer itself (a document, which may be a lone scalar).
template <typename Node>
void writeValue(Writer& writer, Node& node, size_t level);

void writeObject(Writer& writer, ondemand::object object, size_t level) {
  // The reader of the result's cells takes the first member of a name; so does the element. The
  // names are the service's (or whoever answers in its place): hashed with a run's random key.
  std::unordered_set<std::string_view, TextHash, std::equal_to<>> names;
  writer.out += '{';
  for (auto field : object) {
    ondemand::field member;
    check(std::move(field).get(member));
    std::string_view name;
    check(member.unescaped_key().get(name));
    if (!names.insert(name).second) continue;
    if (names.size() > 1) writer.out += ',';
    newLine(writer, level + 1);
    appendText(writer.out, name);
    writer.out += ": ";
    writeValue(writer, member.value(), level + 1);
  }
  if (!names.empty()) newLine(writer, level);
  writer.out += '}';
}

void writeArray(Writer& writer, ondemand::array array, size_t level) {
  bool empty = true;
  writer.out += '[';
  for (auto element : array) {
    ondemand::value value;
    check(std::move(element).get(value));
    if (!empty) writer.out += ',';
    empty = false;
    newLine(writer, level + 1);
    writeValue(writer, value, level + 1);
  }
  if (!empty) newLine(writer, level);
  writer.out += ']';
}

template <typename Node>
void writeValue(Writer& writer, Node& node, size_t level) {
  ondemand::json_type type = ondemand::json_type::null;
  check(node.type().get(type));
  switch (type) {
    case ondemand::json_type::object: {
      ondemand::object object;
      check(node.get_object().get(object));
      writeObject(writer, object, level);
      return;
    }
    case ondemand::json_type::array: {
      ondemand::array array;
      check(node.get_array().get(array));
      writeArray(writer, array, level);
      return;
    }
    case ondemand::json_type::string: {
      std::string_view text;
      check(node.get_string().get(text));
      appendText(writer.out, text);
      return;
    }
    case ondemand::json_type::number: appendNumber(writer.out, rawToken(node)); return;
    case ondemand::json_type::boolean: {
      bool value = false;
      check(node.get_bool().get(value));
      writer.out += value ? "true" : "false";
      return;
    }
    case ondemand::json_type::null: writer.out += "null"; return;
  }
}

}  // namespace

bool formatResponseElement(std::string_view body, std::string& element, size_t maxBytes) {
  element.clear();
  const simdjson::padded_string padded(body);
  ondemand::parser parser;
  ondemand::document document;
  check(parser.iterate(padded).get(document));
  Writer writer{element, maxBytes};
  try {
    writeValue(writer, document, 1);
  } catch (const TooLarge&) {
    return false;
  }
  return element.size() <= maxBytes;
}
