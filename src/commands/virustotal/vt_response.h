#pragma once
// A status-200 answer read in one pass, without a parse tree: the cells of its result row and its
// element of the JSON file of a look-up run, bounded in depth and in size. The memory a reading
// takes besides the answer's text grows with what it keeps (the cells, the element, the names of
// the open objects) and with the nesting, never with the rest of the answer.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "commands/virustotal/vt_kind.h"
#include "general/csv.h"

// Real answers nest fewer than 10 levels; an answer nested deeper fails its look-up, and so does one
// whose element grows past the size bound (an indent of two per level multiplies a deep answer).
inline constexpr size_t maxResponseDepth = 64;
inline constexpr size_t maxResponseElementBytes = size_t{64} << 20;

// Whether arrays and objects nest more than `levels` deep in a JSON text ("{}" is one level;
// brackets inside texts do not count).
bool nestsDeeperThan(std::string_view text, size_t levels);

// Told of the bytes that a reading holds besides the answer's text, each time before they grow
// (and with the cells, after they are stored); it may wait, and what it raises ends the reading.
using ReadingGrowth = std::function<void(size_t bytes)>;

// Reads an answer's body, one JSON value nested at most maxResponseDepth deep:
// - the Date and Value cells of `kind` into `row` (one cell per column of the kind; the others are
//   left as they are), as getJsonDate and getJsonValue read them from the parsed answer: a member
//   name given twice counts with its first member, an integer is one that fits 64 bits signed;
// - when `element` is given, the answer's element of the array of responses, as the JSON writer
//   prints it with an indent of 2, one level deeper for its place in the array (line breaks occur
//   only between members: texts escape theirs): members in the order received, numbers in the
//   writer's form, texts escaped by the writer. Where the writer would fail or take another value
//   than the cells do, the element keeps to the answer: a member name given twice keeps its first
//   member, and a number beyond the range of a double is written as received.
// False once the element passes `maxBytes`; `element` is then cut, and the cells are read all the
// same. A text that is not JSON raises its parse error [JsonParsingError].
bool readResponse(std::string_view body, const LookupKind& kind, RowTable& row, std::string* element,
                  size_t maxBytes = maxResponseElementBytes, const ReadingGrowth& onGrowth = {});

// The element alone, as readResponse gives it.
bool formatResponseElement(std::string_view body, std::string& element, size_t maxBytes = maxResponseElementBytes);
