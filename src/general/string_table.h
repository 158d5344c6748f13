#pragma once
// Compact storage for commands that hold hundreds of thousands of texts: a text arena that
// stores bytes back to back in large blocks, and a string-keyed hash table whose entries stay in
// insertion order.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "general/text_hash.h"

// Bytes stored here stay in place until the arena is dropped or cleared.
struct TextArena {
  static constexpr size_t blockSize = 1 << 20;
  std::vector<std::unique_ptr<char[]>> blocks;
  size_t firstBlockSize = 0;
  char* next = nullptr;
  size_t left = 0;
};

inline std::string_view storeInArena(TextArena& arena, std::string_view bytes) {
  if (bytes.size() > arena.left) {
    const size_t size = bytes.size() > TextArena::blockSize ? bytes.size() : TextArena::blockSize;
    // Not zeroed: every byte is written before use. Owned before the list takes it, so that a list
    // that cannot grow does not lose it.
    arena.blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
    if (arena.blocks.size() == 1) arena.firstBlockSize = size;
    arena.next = arena.blocks.back().get();
    arena.left = size;
  }
  char* stored = arena.next;
  if (!bytes.empty()) std::memcpy(stored, bytes.data(), bytes.size());
  arena.next += bytes.size();
  arena.left -= bytes.size();
  return {stored, bytes.size()};
}

// Forgets every stored text. A first block of the ordinary size is kept for the texts to come, so
// an arena that is filled and cleared over and over allocates only when the texts stored between
// two clears outgrow one block; a larger one is released, so that one long text is not held on.
inline void clearArena(TextArena& arena) {
  if (arena.blocks.empty()) return;
  if (arena.firstBlockSize > TextArena::blockSize) {
    arena = TextArena{};
    return;
  }
  arena.blocks.resize(1);
  arena.next = arena.blocks[0].get();
  arena.left = arena.firstBlockSize;
}

// Open addressing with linear probing at a load of at most one half. A slot holds the upper half
// of its key's hash and the entry's index + 1 (0 marks a free slot), so most probes are settled
// without touching an entry. Keys live in the table's arena; entries are never removed, and
// pointers to values stay valid until the next insertion.
// The hash is the run's keyed text hash (keys come from timelines); `Hash` is a parameter only so
// that the benchmarks can compare it with other functions.
template <typename Value, typename Hash = TextHash>
struct StringTable {
  struct Entry {
    std::string_view key;
    uint64_t hash;
    Value value;
  };
  std::vector<Entry> entries;  // in order of first insertion
  std::vector<uint64_t> slots = std::vector<uint64_t>(1024, 0);
  TextArena keys;
};

template <typename Value, typename Hash>
Value* findValue(StringTable<Value, Hash>& table, std::string_view key, uint64_t hash) {
  const size_t mask = table.slots.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const uint64_t slot = table.slots[i];
    if (slot == 0) return nullptr;
    if ((slot >> 32) == (hash >> 32)) {
      auto& entry = table.entries[(slot & 0xffffffffu) - 1];
      if (entry.key == key) return &entry.value;
    }
  }
}

template <typename Value, typename Hash>
Value* findValue(StringTable<Value, Hash>& table, std::string_view key) {
  return findValue(table, key, Hash{}(key));
}

template <typename Value, typename Hash>
void placeStringTableSlot(StringTable<Value, Hash>& table, uint64_t hash, size_t index) {
  const size_t mask = table.slots.size() - 1;
  size_t i = hash & mask;
  while (table.slots[i] != 0) i = (i + 1) & mask;
  table.slots[i] = (hash & 0xffffffff00000000u) | (index + 1);
}

// The value of `key`, inserted value-initialised when the key is new; `hash` is the table's hash of
// the key, computed beforehand (on another thread, say).
template <typename Value, typename Hash>
Value& valueFor(StringTable<Value, Hash>& table, std::string_view key, uint64_t hash) {
  if (Value* found = findValue(table, key, hash)) return *found;
  if ((table.entries.size() + 1) * 2 > table.slots.size()) {
    table.slots.assign(table.slots.size() * 2, 0);
    for (size_t i = 0; i < table.entries.size(); ++i) placeStringTableSlot(table, table.entries[i].hash, i);
  }
  table.entries.push_back({storeInArena(table.keys, key), hash, Value{}});
  placeStringTableSlot(table, hash, table.entries.size() - 1);
  return table.entries.back().value;
}

// The value of `key`, inserted value-initialised when the key is new.
template <typename Value, typename Hash>
Value& valueFor(StringTable<Value, Hash>& table, std::string_view key) {
  return valueFor(table, key, Hash{}(key));
}
