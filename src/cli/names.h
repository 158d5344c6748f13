#pragma once
// Name matching for sub-commands and long options: normalisation, prefix lengthening,
// capped Damerau-Levenshtein suggestions and the two sub-command reports.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Normalised name -> display name, iterated in ascending byte order.
using NameMap = std::map<std::string, std::string>;

// First byte as typed; later ASCII capitals lower-cased and every later byte of `drop` removed.
std::string normalizeName(std::string_view word, std::string_view drop = "_-");
// The one key the word is a prefix of, the normalised word (none, or an exact key among several),
// or the empty text (ambiguous).
std::string expandName(const NameMap& names, std::string_view word, bool allowPrefix = true);
std::vector<std::string> namesWithPrefix(const NameMap& names, std::string_view word);
uint16_t damerauDistance(std::string_view a, std::string_view b, uint16_t maxDist, uint16_t insertDeleteCost = 1,
                         uint16_t substituteCost = 1, uint16_t transposeCost = 1);
std::vector<std::string> suggestNames(std::string_view word, const std::vector<std::string>& compareWith,
                                      const std::vector<std::string>& giveBack, size_t enough = 3,
                                      uint16_t unrelated = 4);

// The names with `separator` between them.
std::string joined(const std::vector<std::string>& names, std::string_view separator);

[[noreturn]] void reportUnknownSubcommand(std::string_view word, const std::vector<std::string>& subcommands);
[[noreturn]] void reportAmbiguousSubcommand(std::string_view word, const NameMap& subcommands);
