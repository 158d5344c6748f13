#include "commands/attack/attack_lookup.h"

#include <fmt/format.h>

#include "general/errors.h"

std::string orderedTactic(std::string_view tactic) {
  for (size_t i = 0; i < tacticOrder.size(); ++i) {
    if (tacticOrder[i] == tactic) return fmt::format("{:02}. {}", i + 1, tactic);
  }
  return {};
}

namespace {

// The names an entry gives, or false when the entry stops the record.
bool entryNames(JsonNode entry, TechniqueNames& names) {
  JsonNode tactic, technique, subTechnique;
  if (!findMember(entry, "Tactic", tactic)) return false;
  names.orderedTactic = orderedTactic(textOr(tactic));
  if (names.orderedTactic.empty()) return false;
  if (!findMember(entry, "Technique", technique) || !findMember(entry, "Sub-Technique", subTechnique)) return false;
  names.technique = textOr(technique);
  names.subTechnique = textOr(subTechnique);
  return true;
}

}  // namespace

AttackLookup resolveAttackLookup(JsonNode data, const std::string& path) {
  simdjson::dom::object object;
  if (data.get_object().get(object) != simdjson::SUCCESS) raiseError("not an object: " + path, "JsonKindError");
  AttackLookup lookup;
  // Entries that give the same names share one index, so that their rows are counted together.
  // Keyed by the tactic, the technique's length and the two other names: the tactic is one of the
  // 14 and the length marks where the technique ends, so different names never share a key.
  StringTable<int32_t> namesIndex;
  std::string key;
  for (const auto field : object) {
    if (findValue(lookup.tags, field.key) != nullptr) continue;
    TechniqueNames names;
    int32_t index = tagStopsRecord;
    if (entryNames(field.value, names)) {
      key = fmt::format("{}:{}:{}{}", names.orderedTactic, names.technique.size(), names.technique,
                        names.subTechnique);
      int32_t& known = valueFor(namesIndex, key);  // 0 when new, else index + 1
      if (known == 0) {
        lookup.names.push_back(std::move(names));
        known = static_cast<int32_t>(lookup.names.size());
      }
      index = known - 1;
    }
    valueFor(lookup.tags, field.key) = index;
  }
  return lookup;
}
