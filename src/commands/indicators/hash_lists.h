#pragma once
// The four hash lists of list-hashes, filled from the "Hashes" member of process creations.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "commands/indicators/indicator_list.h"

// In the order of the names in general/hashes.h.
enum HashKind { Md5Hash, Sha1Hash, Sha256Hash, ImportHash, HashKindCount };

struct HashKindInfo {
  std::string_view fileSuffix;  // appended to the base name of the output
  std::string_view label;       // the summary line's label
};
extern const std::array<HashKindInfo, HashKindCount> hashKinds;

// The file of one kind: the output's base name and the kind's suffix.
std::string hashListPath(const std::string& output, size_t kind);

struct HashLists {
  std::array<IndicatorSet, HashKindCount> sets;
  // Values found per kind, duplicates included.
  std::array<int64_t, HashKindCount> counts{};
};

// Splits "NAME=value,NAME=value,..." and adds every value whose name is exactly MD5, SHA1, SHA256
// or IMPHASH (the value ends at the next "=" of its piece). Other names, and pieces without "=",
// are ignored.
void addHashes(HashLists& lists, std::string_view hashes);
