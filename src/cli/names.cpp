#include "cli/names.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "general/console.h"
#include "general/errors.h"

// The first byte escapes `drop` too: "--Max_Size" gives "-maxsize", losing only the second hyphen
// and the underscore.
std::string normalizeName(std::string_view word, std::string_view drop) {
  std::string result;
  if (word.empty()) return result;
  result.reserve(word.size());
  // The first byte is kept exactly as typed, so "Stack-logons" stays distinct from "stack-logons".
  result.push_back(word[0]);
  for (size_t i = 1; i < word.size(); ++i) {
    char c = word[i];
    if (drop.find(c) != std::string_view::npos) continue;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    result.push_back(c);
  }
  return result;
}

namespace {

// Iterator range of the keys that begin with `prefix` (the map is ordered, so they are adjacent).
std::pair<NameMap::const_iterator, NameMap::const_iterator> prefixRange(const NameMap& names,
                                                                        const std::string& prefix) {
  auto first = names.lower_bound(prefix);
  auto last = first;
  while (last != names.end() && last->first.compare(0, prefix.size(), prefix) == 0) ++last;
  return {first, last};
}

}  // namespace

std::string expandName(const NameMap& names, std::string_view word, bool allowPrefix) {
  std::string key = normalizeName(word);
  if (!allowPrefix) return key;
  // With the keys "csv" and "csvtimeline", "csvt" is lengthened to "csvtimeline", "csv" stays and
  // "cs" gives the empty text. Testing the first match alone finds an exact key, because a string
  // sorts before its own extensions.
  auto [first, last] = prefixRange(names, key);
  if (first == last) return key;  // names nothing
  if (std::next(first) == last) return first->first;
  // Several keys begin with the word: an exact key wins, otherwise the word is ambiguous.
  if (first->first == key) return key;
  return "";
}

std::vector<std::string> namesWithPrefix(const NameMap& names, std::string_view word) {
  std::vector<std::string> result;
  auto [first, last] = prefixRange(names, normalizeName(word));
  for (auto it = first; it != last; ++it) result.push_back(it->second);
  return result;
}

uint16_t damerauDistance(std::string_view a, std::string_view b, uint16_t maxDist, uint16_t insertDeleteCost,
                         uint16_t substituteCost, uint16_t transposeCost) {
  const long la = static_cast<long>(a.size());
  const long lb = static_cast<long>(b.size());
  // A length difference alone already costs this much: no table needed.
  if (std::labs(la - lb) * insertDeleteCost >= maxDist) return maxDist;
  // A substitution never costs more than one deletion plus one insertion.
  const long subCost = std::min<long>(2L * insertDeleteCost, substituteCost);
  // As dear as deleting all of `a` and inserting all of `b`, so a transposition without an earlier
  // match, which reads this border, cannot lower a cell.
  const long sentinel = (la + lb) * insertDeleteCost;
  const long width = lb + 2;
  std::vector<long> d(static_cast<size_t>((la + 2) * width), 0);
  // Cell (i + 1, j + 1) holds the cost of turning the first i bytes of `a` into the first j bytes
  // of `b`.
  auto at = [&](long i, long j) -> long& { return d[static_cast<size_t>(i * width + j)]; };
  at(0, 0) = sentinel;
  for (long i = 0; i <= la; ++i) {
    at(i + 1, 0) = sentinel;
    at(i + 1, 1) = i * insertDeleteCost;
  }
  for (long j = 0; j <= lb; ++j) {
    at(0, j + 1) = sentinel;
    at(1, j + 1) = j * insertDeleteCost;
  }
  // Last row in which each byte value occurred in `a`.
  std::array<long, 256> lastRow{};
  for (long i = 1; i <= la; ++i) {
    long lastMatchColumn = 0;
    const auto ai = static_cast<unsigned char>(a[static_cast<size_t>(i - 1)]);
    for (long j = 1; j <= lb; ++j) {
      const auto bj = static_cast<unsigned char>(b[static_cast<size_t>(j - 1)]);
      const long i1 = lastRow[bj];
      const long j1 = lastMatchColumn;
      long cost = subCost;
      if (ai == bj) {
        cost = 0;
        lastMatchColumn = j;
      }
      long best = at(i, j) + cost;
      best = std::min(best, at(i + 1, j) + insertDeleteCost);
      best = std::min(best, at(i, j + 1) + insertDeleteCost);
      // Transposition of the bytes matched at (i1, j) and (i, j1), paying for those in between.
      // For "ca" and "abc" the last cell has i1 = 1 and j1 = 1, so it costs 0 + 0 + 1 + 1 = 2.
      best = std::min(best, at(i1, j1) + (i - i1 - 1) * insertDeleteCost + transposeCost +
                                (j - j1 - 1) * insertDeleteCost);
      at(i + 1, j + 1) = best;
    }
    // Set only once the row is done, so that i1 names an earlier row.
    lastRow[ai] = i;
  }
  // Capped before the cast, so the value fits 16 bits.
  return static_cast<uint16_t>(std::min<long>(at(la + 1, lb + 1), maxDist));
}

std::vector<std::string> suggestNames(std::string_view word, const std::vector<std::string>& compareWith,
                                      const std::vector<std::string>& giveBack, size_t enough, uint16_t unrelated) {
  std::vector<uint16_t> distances;
  distances.reserve(compareWith.size());
  // A distance equal to `unrelated` means that much or more; the rounds stop below it, so such a
  // name is not suggested.
  for (const auto& name : compareWith) distances.push_back(damerauDistance(word, name, unrelated));
  std::vector<bool> taken(compareWith.size(), false);
  std::vector<std::string> result;
  // Nearest first; within one distance, in list order. A round may add several names.
  for (uint16_t round = 0; round < unrelated; ++round) {
    for (size_t i = 0; i < distances.size() && i < giveBack.size(); ++i) {
      if (!taken[i] && distances[i] <= round) {
        taken[i] = true;
        result.push_back(giveBack[i]);
      }
    }
    // Tested between rounds only: with `enough` at 3, two names at distance 1 and four at distance
    // 2 give all six.
    if (result.size() >= enough) break;
  }
  return result;
}

std::string joined(const std::vector<std::string>& names, std::string_view separator) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text.append(separator);
    text.append(names[i]);
  }
  return text;
}

void reportUnknownSubcommand(std::string_view word, const std::vector<std::string>& subcommands) {
  std::string text = "Unknown subcommand \"" + std::string(word) + "\".  ";
  auto suggestions = suggestNames(word, subcommands, subcommands);
  if (!suggestions.empty()) {
    text += "Maybe you meant one of:\n\t" + joined(suggestions, " ") + "\n\n";
  } else {
    text += "It is not similar to defined subcommands.\n\n";
  }
  text += "Run again with subcommand \"help\" for detailed usage.\n";
  writeErr(text);
  endRun(1);
}

void reportAmbiguousSubcommand(std::string_view word, const NameMap& subcommands) {
  std::string text = "Ambiguous subcommand \"" + std::string(word) + "\"";
  text += " matches:\n  " + joined(namesWithPrefix(subcommands, word), "\n  ") + "\n";
  text += "Run with no-argument or \"help\" for more details.\n";
  writeErr(text);
  endRun(1);
}
