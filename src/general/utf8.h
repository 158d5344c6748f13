#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Decodes the UTF-8 sequence at `pos`; false when it is not a valid, shortest-form one
// (surrogates and code points beyond U+10FFFF included).
bool decodeUtf8(std::string_view text, size_t pos, uint32_t& cp, size_t& length);

// The first `count` characters of the text, never a part of one: a valid UTF-8 sequence counts as
// one character, and so does every byte that is not part of one.
std::string_view leadingCharacters(std::string_view text, size_t count);

// Appends the UTF-8 form of a code point (at most U+10FFFF, no surrogate).
void appendUtf8(std::string& out, uint32_t codePoint);
