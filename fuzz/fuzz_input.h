#pragma once
// Splitting a fuzzer input into pieces, for the harnesses.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The input cut at every NUL byte (a NUL cannot appear in a command-line argument).
inline std::vector<std::string> splitAtNul(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      pieces.emplace_back();
    } else {
      pieces.back() += static_cast<char>(data[i]);
    }
  }
  return pieces;
}
