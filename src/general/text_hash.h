#pragma once
// The hash of every table keyed by text from a timeline. A timeline comes from hosts an intruder
// may have controlled, so its texts are chosen by an adversary: with a fixed hash function one
// can craft values that all collide and turn every table operation into a walk over all of them.
// SipHash-2-4 (libsodium's crypto_shorthash) under a random key drawn once per run keeps the
// collisions as rare as for random values, whoever wrote the text.
#include <cstddef>
#include <cstdint>
#include <string_view>

uint64_t textHash(std::string_view text);

// textHash for the standard unordered containers, with lookup by string_view (transparent: use
// std::equal_to<> as the key comparison).
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return textHash(text); }
};
