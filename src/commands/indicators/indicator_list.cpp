#include "commands/indicators/indicator_list.h"

#include <functional>

#include "general/output_file.h"

namespace {

uint32_t tagOf(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }

// Places value `index` (0-based) in the first free slot of its probe sequence.
void placeInTable(IndicatorSet& set, size_t index) {
  const size_t mask = set.slots.size() - 1;
  const uint64_t hash = set.hashes[index];
  size_t slot = hash & mask;
  while (set.slots[slot].index != 0) slot = (slot + 1) & mask;
  set.slots[slot] = {static_cast<uint32_t>(index + 1), tagOf(hash)};
}

void growTable(IndicatorSet& set) {
  set.slots.assign(set.slots.empty() ? 64 : set.slots.size() * 2, IndicatorSet::Slot{});
  for (size_t index = 0; index < set.hashes.size(); ++index) placeInTable(set, index);
}

}  // namespace

size_t indicatorCount(const IndicatorSet& set) { return set.ends.size(); }

std::string_view indicatorAt(const IndicatorSet& set, size_t index) {
  const uint64_t begin = index == 0 ? 0 : set.ends[index - 1];
  return std::string_view(set.bytes).substr(begin, set.ends[index] - begin);
}

bool addIndicator(IndicatorSet& set, std::string_view value) {
  if (value.find('\n') != std::string_view::npos || value.find('\r') != std::string_view::npos) return false;
  const uint64_t hash = std::hash<std::string_view>{}(value);
  if (!set.slots.empty()) {
    const size_t mask = set.slots.size() - 1;
    for (size_t slot = hash & mask; set.slots[slot].index != 0; slot = (slot + 1) & mask) {
      const IndicatorSet::Slot& entry = set.slots[slot];
      if (entry.tag == tagOf(hash) && indicatorAt(set, entry.index - 1) == value) return true;
    }
  }
  set.bytes.append(value);
  set.ends.push_back(set.bytes.size());
  set.hashes.push_back(hash);
  if (set.ends.size() * 2 > set.slots.size()) {
    growTable(set);  // places the new value too
  } else {
    placeInTable(set, set.ends.size() - 1);
  }
  return true;
}

int64_t writeIndicatorList(const std::string& path, const IndicatorSet& set) {
  OutputFile file;
  openOutputFile(file, path);
  for (size_t index = 0; index < indicatorCount(set); ++index) {
    writeText(file, indicatorAt(set, index));
    writeText(file, "\r\n");
  }
  return closeOutputFile(file);
}
