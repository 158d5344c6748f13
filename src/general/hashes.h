#pragma once
// The "Hashes" member of process creations: pieces of a name, "=" and a value, joined by ",".
#include <array>
#include <cstddef>
#include <string_view>

// The recognised names, compared exactly (case-sensitive); other names are passed over.
inline constexpr std::array<std::string_view, 4> hashNames{"MD5", "SHA1", "SHA256", "IMPHASH"};

// Calls visit(index into hashNames, value) for every piece with a recognised name, in order.
// A value ends at the next "=" of its piece; a piece without "=" has no value and is passed over.
template <typename Visit>
void forEachHash(std::string_view hashes, Visit&& visit) {
  size_t start = 0;
  while (start <= hashes.size()) {
    size_t comma = hashes.find(',', start);
    if (comma == std::string_view::npos) comma = hashes.size();
    const std::string_view piece = hashes.substr(start, comma - start);
    start = comma + 1;
    const size_t equals = piece.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = piece.substr(0, equals);
    std::string_view value = piece.substr(equals + 1);
    value = value.substr(0, value.find('='));
    for (size_t i = 0; i < hashNames.size(); ++i) {
      if (name == hashNames[i]) {
        visit(i, value);
        break;
      }
    }
  }
}
