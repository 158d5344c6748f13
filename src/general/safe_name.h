#pragma once
// File names built from record texts (a computer name, a timestamp, a script block id).
#include <cstddef>
#include <string>
#include <string_view>

// The longest file name the file systems take (NAME_MAX), in bytes.
inline constexpr size_t maxFileNameLength = 255;

// Whether a byte of a record text becomes "_" in a file name: "/", "\", NUL and every other
// control character (01 to 1F, 7F), so that a name holds no directory separator, is not cut short
// by the system and shows nothing strange in a directory listing.
inline bool isUnsafeNameByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f;
}

// The text with every unsafe byte replaced by "_".
std::string safePathComponent(std::string_view text);

// `name` (already safe) followed by `suffix`, within maxFileNameLength bytes: a name too long for
// that keeps as much of its start as fits (never half a UTF-8 character), followed by "-" and 16
// hexadecimal digits of a hash of the whole name, then the suffix. Distinct names give distinct
// file names, and the same name always gives the same file name.
std::string fittedFileName(std::string_view name, std::string_view suffix);
