#include "commands/indicators/hash_lists.h"

const std::array<HashKindInfo, HashKindCount> hashKinds = {{
    {"MD5", "-MD5-hashes.txt", "MD5: "},
    {"SHA1", "-SHA1-hashes.txt", "SHA1: "},
    {"SHA256", "-SHA256-hashes.txt", "SHA256: "},
    {"IMPHASH", "-ImportHashes.txt", "Import: "},
}};

void addHashes(HashLists& lists, std::string_view hashes) {
  size_t pieceStart = 0;
  while (true) {
    const size_t comma = hashes.find(',', pieceStart);
    const std::string_view piece =
        hashes.substr(pieceStart, comma == std::string_view::npos ? std::string_view::npos : comma - pieceStart);
    const size_t equals = piece.find('=');
    if (equals != std::string_view::npos) {
      const std::string_view name = piece.substr(0, equals);
      std::string_view value = piece.substr(equals + 1);
      value = value.substr(0, value.find('='));
      for (size_t kind = 0; kind < HashKindCount; ++kind) {
        if (name != hashKinds[kind].name) continue;
        if (addIndicator(lists.sets[kind], value)) ++lists.counts[kind];
        break;
      }
    }
    if (comma == std::string_view::npos) break;
    pieceStart = comma + 1;
  }
}
