#pragma once
// Texts that flood a hash table keyed by the standard library's unseeded string hash: public IPv4
// addresses ("a.b.c.d", a from 11 to 99) whose std::hash has bits 16 to 23 all zero, so that in
// any open-addressing table of 2^17 to 2^24 slots indexed by the hash's low bits they all start
// within the first 2^16 slots and pile up into one cluster. Ordinary values are the same
// addresses taken in order, unfiltered. Both lists are the same for every run.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

inline std::string addressText(uint64_t n) {
  return std::to_string(11 + (n >> 24) % 89) + "." + std::to_string((n >> 16) & 255) + "." +
         std::to_string((n >> 8) & 255) + "." + std::to_string(n & 255);
}

// `count` distinct addresses; crafted ones collide as above. Crafting tries about 256 addresses
// per value kept.
inline std::vector<std::string> addressValues(size_t count, bool crafted) {
  std::vector<std::string> values;
  values.reserve(count);
  // A stride coprime with 2^32 walks the addresses in a scattered order without repeating.
  for (uint64_t i = 0; values.size() < count; ++i) {
    std::string text = addressText((i * 2654435761u) % (89ull << 24));
    if (crafted && ((std::hash<std::string_view>{}(text) >> 16) & 0xff) != 0) continue;
    values.push_back(std::move(text));
  }
  return values;
}
