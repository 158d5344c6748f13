#include "commands/indicators/indicator_list.h"

#include <cstring>
#include <functional>

#include "general/output_file.h"

namespace {

static_assert(sizeof(IndicatorSet::Slot) == 32);

bool slotHolds(const IndicatorSet& set, const IndicatorSet::Slot& slot, std::string_view value) {
  if (value.size() <= IndicatorSet::inlineBytes) {
    return slot.length == value.size() && (value.empty() || std::memcmp(slot.head, value.data(), value.size()) == 0);
  }
  return slot.length == IndicatorSet::longValue && indicatorAt(set, slot.index - 1) == value;
}

void placeSlot(std::vector<IndicatorSet::Slot>& slots, const IndicatorSet::Slot& slot) {
  const size_t mask = slots.size() - 1;
  size_t position = slot.hash & mask;
  while (slots[position].index != 0) position = (position + 1) & mask;
  slots[position] = slot;
}

void growTable(IndicatorSet& set) {
  std::vector<IndicatorSet::Slot> larger(set.slots.empty() ? 64 : set.slots.size() * 2);
  for (const IndicatorSet::Slot& slot : set.slots) {
    if (slot.index != 0) placeSlot(larger, slot);
  }
  set.slots = std::move(larger);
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
    for (size_t position = hash & mask; set.slots[position].index != 0; position = (position + 1) & mask) {
      const IndicatorSet::Slot& slot = set.slots[position];
      if (slot.hash == hash && slotHolds(set, slot, value)) return true;
    }
  }
  set.bytes.append(value);
  set.ends.push_back(set.bytes.size());
  if (set.ends.size() * 2 > set.slots.size()) growTable(set);
  IndicatorSet::Slot slot;
  slot.hash = hash;
  slot.index = static_cast<uint32_t>(set.ends.size());
  if (value.size() <= IndicatorSet::inlineBytes) {
    slot.length = static_cast<uint8_t>(value.size());
    if (!value.empty()) std::memcpy(slot.head, value.data(), value.size());
  } else {
    slot.length = IndicatorSet::longValue;
  }
  placeSlot(set.slots, slot);
  return true;
}

void prefetchIndicator(const IndicatorSet& set, std::string_view value) {
  if (set.slots.empty()) return;
  const uint64_t hash = std::hash<std::string_view>{}(value);
  __builtin_prefetch(&set.slots[hash & (set.slots.size() - 1)]);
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
