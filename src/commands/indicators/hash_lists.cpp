/*
 * Files hashes into one set per kind, with the kind as the shared index into hashKinds, sets and
 * counts.
 */
#include "commands/indicators/hash_lists.h"

#include "general/hashes.h"

// Compares only the number of kinds; their order must be kept equal by hand.
static_assert(HashKindCount == hashNames.size());

const std::array<HashKindInfo, HashKindCount> hashKinds = {{
    {"-MD5-hashes.txt", "MD5: "},
    {"-SHA1-hashes.txt", "SHA1: "},
    {"-SHA256-hashes.txt", "SHA256: "},
    {"-ImportHashes.txt", "Import: "},
}};

std::string hashListPath(const std::string& output, size_t kind) {
  return output + std::string(hashKinds[kind].fileSuffix);
}

void addHashes(HashLists& lists, std::string_view hashes) {
  forEachHash(hashes, [&](size_t kind, std::string_view value) {
    if (addIndicator(lists.sets[kind], value)) ++lists.counts[kind];
  });
}
