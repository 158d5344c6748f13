#pragma once
// A status-200 answer as the JSON file of a look-up run holds it: the element of the array of
// responses, formatted from the answer's text, bounded in depth and in size.
#include <cstddef>
#include <string>
#include <string_view>

// Real answers nest fewer than 10 levels; an answer nested deeper fails its look-up, and so does one
// whose element grows past the size bound (an indent of two per level multiplies a deep answer).
inline constexpr size_t maxResponseDepth = 64;
inline constexpr size_t maxResponseElementBytes = size_t{64} << 20;

// Whether arrays and objects nest more than `levels` deep in a JSON text ("{}" is one level;
// brackets inside texts do not count).
bool nestsDeeperThan(std::string_view text, size_t levels);

// The element of an answer's body, one JSON value nested at most maxResponseDepth deep, as the
// JSON writer prints it with an indent of 2, one level deeper for its place in the array (line
// breaks occur only between members: texts escape theirs): members in the order received, numbers
// in the writer's form, texts escaped by the writer. Where the writer would fail or take another
// value than the rows do, the element keeps to the answer: a member name given twice keeps its
// first member (the one the result's cells are read from), and a number beyond the range of a
// double is written as received. False once the element passes `maxBytes`; `element` is then cut.
// A text that is not JSON raises [JsonParsingError].
bool formatResponseElement(std::string_view body, std::string& element, size_t maxBytes = maxResponseElementBytes);
