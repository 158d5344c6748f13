#pragma once
// The lookup data of ttp-summary: mitre-attack.json maps each tag of a record's MitreTags to the
// tactic, technique and sub-technique it stands for.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "general/json.h"
#include "general/string_table.h"

// The 14 tactics in the order of the ATT&CK matrix.
inline constexpr std::array<std::string_view, 14> tacticOrder{
    "Reconnaissance",    "Resource Development", "Initial Access",    "Execution",
    "Persistence",       "Privilege Escalation", "Defense Evasion",   "Credential Access",
    "Discovery",         "Lateral Movement",     "Collection",        "Exfiltration",
    "Command and Control", "Impact"};

// "04. Execution" for "Execution": the two-digit place in the matrix, ". " and the name, so that
// sorting the texts sorts the tactics in matrix order. Empty for a name outside the 14.
std::string orderedTactic(std::string_view tactic);

// What one entry of the lookup data gives a row: the ordered tactic, technique and sub-technique.
struct TechniqueNames {
  std::string orderedTactic;
  std::string technique;
  std::string subTechnique;
};

// A tag's meaning, decided once per entry when the data is loaded.
inline constexpr int32_t tagStopsRecord = -1;  // the entry is unusable: the record's later tags give nothing
struct AttackLookup {
  std::vector<TechniqueNames> names;  // distinct, so equal entries of different tags share one index
  StringTable<int32_t> tags;          // index into names, or tagStopsRecord
};

// Resolves every entry of the lookup data (`path` names it in errors): a top level that is not an
// object gives "not an object: <path>" [JsonKindError]. An entry that is not an object, lacks
// "Tactic", "Technique" or "Sub-Technique", or names a tactic outside the 14 stops the record.
// When a tag occurs twice, its first entry counts.
AttackLookup resolveAttackLookup(JsonNode data, const std::string& path);
