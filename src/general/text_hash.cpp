#include "general/text_hash.h"

#include <sodium.h>

#include <array>
#include <cstring>

#include "general/errors.h"

namespace {

using HashKey = std::array<unsigned char, crypto_shorthash_KEYBYTES>;

HashKey drawKey() {
  // sodium_init is safe to call more than once and from several threads; it fails only when the
  // system's random source cannot be used.
  if (sodium_init() < 0) raiseError("cannot initialise the random source for hashing", "IOError");
  HashKey key;
  randombytes_buf(key.data(), key.size());
  return key;
}

}  // namespace

uint64_t textHash(std::string_view text) {
  static const HashKey key = drawKey();
  unsigned char hash[crypto_shorthash_BYTES];
  static_assert(sizeof hash == sizeof(uint64_t));
  crypto_shorthash(hash, reinterpret_cast<const unsigned char*>(text.data()), text.size(), key.data());
  uint64_t value;
  std::memcpy(&value, hash, sizeof value);
  return value;
}
