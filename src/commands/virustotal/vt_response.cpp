#include "commands/virustotal/vt_response.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <vector>

#include "general/json.h"
#include "general/text_hash.h"
#include "general/timestamp.h"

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

constexpr size_t none = SIZE_MAX;

// The writer (nlohmann-json) prints every scalar, so that ordinary answers keep the bytes the
// writer gives them.
std::string writtenText(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Whether a number token is an integer that fits `Integer`, and which.
template <typename Integer>
bool readInteger(std::string_view token, Integer& value) {
  if (token.find_first_of(".eE") != std::string_view::npos) return false;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  return error == std::errc() && end == token.data() + token.size();
}

// The number as the writer prints what its reader makes of it: an integer that fits 64 bits,
// signed or not, as its digits ("-0" as "0"), any other number as a double; one beyond the range
// of a double, which the writer cannot hold, as received.
std::string writtenNumber(std::string_view token) {
  int64_t signedValue = 0;
  uint64_t unsignedValue = 0;
  if (token.starts_with('-') ? readInteger(token, signedValue) : readInteger(token, unsignedValue)) {
    return token.starts_with('-') ? std::to_string(signedValue) : std::to_string(unsignedValue);
  }
  const std::string copy(token);
  const double value = std::strtod(copy.c_str(), nullptr);
  if (std::isfinite(value)) return nlohmann::json(value).dump();
  return copy;
}

// The members that the cells are read from, as a tree of names from the answer's root (node 0).
struct PathNode {
  std::string_view name;
  size_t parent = none;
  bool met = false;             // its member was met: a later one of that name does not count
  std::vector<size_t> columns;  // the columns whose path ends here
};

size_t childNamed(const std::vector<PathNode>& nodes, size_t parent, std::string_view name) {
  for (size_t i = 1; i < nodes.size(); ++i) {
    if (nodes[i].parent == parent && nodes[i].name == name) return i;
  }
  return none;
}

std::vector<PathNode> pathTree(const LookupKind& kind) {
  std::vector<PathNode> nodes(1);
  for (size_t i = 0; i < kind.columns.size(); ++i) {
    const ResultColumn& column = kind.columns[i];
    if (column.source != CellSource::Date && column.source != CellSource::Value) continue;
    size_t node = 0;
    for (const std::string_view name : column.path) {
      size_t child = childNamed(nodes, node, name);
      if (child == none) {
        nodes.push_back({name, node, false, {}});
        child = nodes.size() - 1;
      }
      node = child;
    }
    nodes[node].columns.push_back(i);
  }
  return nodes;
}

// An open array or object.
struct Frame {
  bool object = false;
  size_t node = none;   // its path node: none when no cell lies inside it
  size_t level = 0;     // in the element
  size_t written = 0;   // members or elements in the element
  // An object's member names in the element, as a table of open addressing: each slot holds the
  // top 24 bits of the name's hash and its offset in the element plus one (0 for an empty slot).
  std::vector<uint64_t> names;
  size_t nameCount = 0;
};

constexpr unsigned offsetBits = 40;
constexpr uint64_t offsetMask = (uint64_t{1} << offsetBits) - 1;

struct Reading {
  // The cells: none when `row` is null.
  const LookupKind* kind = nullptr;
  RowTable* row = nullptr;
  std::vector<PathNode> nodes;
  size_t valueNode = 0;  // the path node of the value to come
  // The element: none when `out` is null.
  std::string* out = nullptr;
  size_t maxBytes = 0;
  bool tooLarge = false;  // nothing more is written once it is set
  size_t skipped = 0;     // containers open inside a member left out of the element
  bool skipNext = false;  // the value to come is a member left out
  std::vector<Frame> frames;
  size_t depth = 0;
  // What the reading holds, for onGrowth.
  const ReadingGrowth* onGrowth = nullptr;
  size_t cellBytes = 0;
  size_t nameBytes = 0;
  size_t longestText = 0;
  size_t told = 0;
};

// Tells onGrowth of the bytes held with the element at `elementCapacity`: the element, the cells,
// the name tables and a text being read (resolved, copied for the writer and printed by it).
void tellGrowth(Reading& r, size_t elementCapacity) {
  const size_t held =
      elementCapacity + r.cellBytes + r.nameBytes + 3 * r.longestText + r.frames.capacity() * sizeof(Frame);
  if (held <= r.told || r.onGrowth == nullptr || !*r.onGrowth) return;
  (*r.onGrowth)(held);
  r.told = held;
}

// Room for `bytes` more in the element, told before it is taken.
void makeRoom(Reading& r, size_t bytes) {
  std::string& out = *r.out;
  if (out.size() + bytes <= out.capacity()) return;
  const size_t capacity = std::max({out.size() + bytes, 2 * out.capacity(), size_t{256}});
  tellGrowth(r, capacity);
  out.reserve(capacity);
}

void put(Reading& r, std::string_view text) {
  makeRoom(r, text.size());
  r.out->append(text);
}

// A line break and the indent of `level`. The indents are what multiply an answer's size, and
// between two line breaks the element grows by one value at most (a text no longer than in the
// answer, a number of some 25 bytes at most), so the bound is checked here.
bool newLine(Reading& r, size_t level) {
  if (r.out->size() > r.maxBytes) {
    r.tooLarge = true;
    return false;
  }
  makeRoom(r, 1 + 2 * level);
  r.out->push_back('\n');
  r.out->append(2 * level, ' ');
  return true;
}

bool writing(const Reading& r) { return r.out != nullptr && !r.tooLarge && r.skipped == 0; }

// The length of the name that the writer printed at `offset` of the element, quotes included.
size_t writtenNameLength(const std::string& out, size_t offset) {
  size_t i = offset + 1;
  while (out[i] != '"') i += out[i] == '\\' ? 2 : 1;
  return i + 1 - offset;
}

void placeName(std::vector<uint64_t>& table, uint64_t slot, uint64_t hash) {
  const size_t mask = table.size() - 1;
  size_t i = hash & mask;
  while (table[i] != 0) i = (i + 1) & mask;
  table[i] = slot;
}

// Whether the object already has the name just printed at `offset` (two names are the same text
// exactly when the writer prints them alike); a name it does not have yet is added.
bool isRepeatedName(Reading& r, Frame& frame, size_t offset) {
  const std::string& out = *r.out;
  const std::string_view name = std::string_view(out).substr(offset);
  const uint64_t hash = textHash(name);
  const uint64_t tag = hash >> offsetBits;
  if (frame.names.empty()) {
    const size_t before = frame.names.capacity();
    frame.names.assign(8, 0);
    r.nameBytes += (frame.names.capacity() - before) * sizeof(uint64_t);
  }
  const size_t mask = frame.names.size() - 1;
  size_t i = hash & mask;
  for (; frame.names[i] != 0; i = (i + 1) & mask) {
    const uint64_t slot = frame.names[i];
    if (slot >> offsetBits == tag && out.compare((slot & offsetMask) - 1, name.size(), name) == 0) return true;
  }
  frame.names[i] = tag << offsetBits | (offset + 1);
  if (++frame.nameCount * 2 <= frame.names.size()) return false;
  // Twice the slots, each name placed again.
  std::vector<uint64_t> grown;
  const size_t bytes = 2 * frame.names.size() * sizeof(uint64_t);
  r.nameBytes += bytes;
  tellGrowth(r, out.capacity());
  grown.assign(2 * frame.names.size(), 0);
  for (const uint64_t slot : frame.names) {
    if (slot == 0) continue;
    const size_t at = (slot & offsetMask) - 1;
    placeName(grown, slot, textHash(std::string_view(out).substr(at, writtenNameLength(out, at))));
  }
  r.nameBytes -= frame.names.capacity() * sizeof(uint64_t);
  frame.names = std::move(grown);
  return false;
}

void setCells(Reading& r, size_t node, JsonToken token, std::string_view value) {
  for (const size_t column : r.nodes[node].columns) {
    std::string& cell = (*r.row)[column];
    // The parser's integers are those that fit 64 bits signed.
    int64_t integer = 0;
    const bool isInteger = token == JsonToken::Number && readInteger(value, integer);
    if (r.kind->columns[column].source == CellSource::Date) {
      cell = formatUtcTime(isInteger ? integer : 0);
    } else if (isInteger) {
      cell = std::to_string(integer);
    } else if (token == JsonToken::Text) {
      cell.assign(value);
    } else {
      cell = "Unknown";
    }
    r.cellBytes += cell.capacity();
  }
  if (!r.nodes[node].columns.empty()) tellGrowth(r, r.out != nullptr ? r.out->capacity() : 0);
}

void readName(Reading& r, std::string_view name) {
  Frame& frame = r.frames[r.depth - 1];
  r.valueNode = none;
  if (r.row != nullptr && frame.node != none) {
    const size_t child = childNamed(r.nodes, frame.node, name);
    if (child != none && !r.nodes[child].met) {
      r.nodes[child].met = true;
      r.valueNode = child;
    }
  }
  if (!writing(r)) return;
  std::string& out = *r.out;
  const size_t mark = out.size();
  if (frame.written > 0) put(r, ",");
  if (!newLine(r, frame.level + 1)) return;
  const size_t offset = out.size();
  put(r, writtenText(name));
  if (isRepeatedName(r, frame, offset)) {
    out.resize(mark);
    r.skipNext = true;
    return;
  }
  put(r, ": ");
  ++frame.written;
}

// A scalar, or the start of an array or object.
void readValue(Reading& r, JsonToken token, std::string_view value) {
  const size_t node = r.valueNode;
  r.valueNode = none;
  if (r.row != nullptr && node != none) setCells(r, node, token, value);
  const bool container = token == JsonToken::ObjectStart || token == JsonToken::ArrayStart;
  const bool leftOut = r.skipNext;
  r.skipNext = false;
  if (leftOut) {
    if (container) ++r.skipped;
  } else if (writing(r)) {
    if (r.depth > 0 && !r.frames[r.depth - 1].object) {
      Frame& parent = r.frames[r.depth - 1];
      if (parent.written > 0) put(r, ",");
      ++parent.written;
      newLine(r, parent.level + 1);
    }
    if (writing(r)) {
      switch (token) {
        case JsonToken::ObjectStart: put(r, "{"); break;
        case JsonToken::ArrayStart: put(r, "["); break;
        case JsonToken::Text: put(r, writtenText(value)); break;
        case JsonToken::Number: put(r, writtenNumber(value)); break;
        case JsonToken::True: put(r, "true"); break;
        case JsonToken::False: put(r, "false"); break;
        default: put(r, "null"); break;
      }
    }
  } else if (container && r.skipped > 0) {
    ++r.skipped;
  }
  if (!container) return;
  const size_t level = r.depth == 0 ? 1 : r.frames[r.depth - 1].level + 1;
  if (r.depth == r.frames.size()) {
    r.frames.emplace_back();
    tellGrowth(r, r.out != nullptr ? r.out->capacity() : 0);
  }
  Frame& frame = r.frames[r.depth++];
  frame.object = token == JsonToken::ObjectStart;
  frame.node = frame.object ? node : none;
  frame.level = level;
  frame.written = 0;
  frame.names.clear();
  frame.nameCount = 0;
}

void readEnd(Reading& r) {
  const Frame& frame = r.frames[--r.depth];
  if (r.skipped > 0) {
    --r.skipped;
  } else if (writing(r)) {
    if (frame.written > 0 && !newLine(r, frame.level)) return;
    put(r, frame.object ? "}" : "]");
  }
}

void readToken(Reading& r, JsonToken token, std::string_view value) {
  if ((token == JsonToken::Name || token == JsonToken::Text) && value.size() > r.longestText) {
    r.longestText = value.size();
    tellGrowth(r, r.out != nullptr ? r.out->capacity() : 0);
  }
  switch (token) {
    case JsonToken::Name: readName(r, value); return;
    case JsonToken::ObjectEnd:
    case JsonToken::ArrayEnd: readEnd(r); return;
    default: readValue(r, token, value); return;
  }
}

bool read(std::string_view body, const LookupKind* kind, RowTable* row, std::string* element, size_t maxBytes,
          const ReadingGrowth& onGrowth) {
  Reading r;
  r.onGrowth = &onGrowth;
  if (row != nullptr) {
    r.kind = kind;
    r.row = row;
    r.nodes = pathTree(*kind);
    for (const PathNode& node : r.nodes) {
      for (const size_t column : node.columns) (*row)[column] = "Unknown";
    }
  }
  if (element != nullptr) {
    element->clear();
    r.out = element;
    r.maxBytes = maxBytes;
  }
  readJsonTokens(body, [&r](JsonToken token, std::string_view value) { readToken(r, token, value); });
  return element == nullptr || (!r.tooLarge && element->size() <= maxBytes);
}

}  // namespace

bool readResponse(std::string_view body, const LookupKind& kind, RowTable& row, std::string* element, size_t maxBytes,
                  const ReadingGrowth& onGrowth) {
  return read(body, &kind, &row, element, maxBytes, onGrowth);
}

bool formatResponseElement(std::string_view body, std::string& element, size_t maxBytes) {
  return read(body, nullptr, nullptr, &element, maxBytes, {});
}
