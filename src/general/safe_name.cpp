#include "general/safe_name.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>

#include "general/text_hash.h"

std::string safePathComponent(std::string_view text) {
  std::string safe(text);
  std::replace_if(safe.begin(), safe.end(), isUnsafeNameByte, '_');
  return safe;
}

std::string fittedFileName(std::string_view name, std::string_view suffix) {
  if (name.size() + suffix.size() <= maxFileNameLength) {
    std::string fitted(name);
    fitted.append(suffix);
    return fitted;
  }
  // BLAKE2b with an 8-byte digest and no key, so the same name gets the same file in every run.
  // sodium_init only picks the fastest implementation here; it may be called more than once.
  static const int initialised = sodium_init();
  (void)initialised;
  unsigned char digest[8];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(name.data()), name.size(), nullptr,
                     0);
  char tag[2 * sizeof digest + 2] = "-";
  for (size_t i = 0; i < sizeof digest; ++i) std::snprintf(tag + 1 + 2 * i, 3, "%02x", digest[i]);
  const std::string_view hashTag(tag, sizeof tag - 1);
  size_t keep = maxFileNameLength - std::min(maxFileNameLength, hashTag.size() + suffix.size());
  // Not inside a UTF-8 character: back off over its continuation bytes and its lead byte. The
  // name is longer than `keep`, since it does not fit.
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  std::string fitted(name.substr(0, keep));
  fitted.append(hashTag);
  fitted.append(suffix);
  return fitted;
}

std::string numberedSuffix(int64_t copy, std::string_view suffix) {
  if (copy == 1) return std::string(suffix);
  std::string numbered = "-";
  numbered += std::to_string(copy);
  numbered.append(suffix);
  return numbered;
}

std::string uniqueFileName(FileNames& names, std::string_view name, std::string_view suffix) {
  std::string fitted = fittedFileName(name, suffix);
  if (names.given.insert(textHash(fitted)).second) return fitted;
  int64_t& copy = names.nextCopy.try_emplace(textHash(name), 2).first->second;
  for (;; ++copy) {
    fitted = fittedFileName(name, numberedSuffix(copy, suffix));
    if (names.given.insert(textHash(fitted)).second) break;
  }
  ++copy;
  return fitted;
}
