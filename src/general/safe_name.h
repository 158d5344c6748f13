#pragma once
// File names built from record texts (a computer name, a timestamp, a script block id).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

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

// `suffix` for the first file of a name, "-<copy>" followed by `suffix` for a later one.
std::string numberedSuffix(int64_t copy, std::string_view suffix);

// The file names given in a run, so that no two distinct names share a file.
struct FileNames {
  // The keyed hashes (textHash) of the names given: two names sharing a hash, about once in 2^64
  // pairs, would only give the later one a number it did not need.
  std::unordered_set<uint64_t> given;
  // By the hash of the name before its suffix: the copy number to try next, so that many files
  // of one name do not each try every number from 2 again.
  std::unordered_map<uint64_t, int64_t> nextCopy;
};
// fittedFileName(name, suffix); or, when a file of this run already has that name (another name
// that is the same once shortened, or the same name asked for again), the first of
// fittedFileName(name, numberedSuffix(2, suffix)), numberedSuffix(3, suffix), … that none has.
std::string uniqueFileName(FileNames& names, std::string_view name, std::string_view suffix);
