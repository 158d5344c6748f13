/*
 * Checks that a string-keyed table keeps its keys findable and in insertion order as it grows, and
 * that text stored in an arena outlives later stores.
 */
#include "general/string_table.h"

#include <gtest/gtest.h>

#include <string>

TEST(StringTable, KeepsEveryKeyThroughGrowthInInsertionOrder) {
  StringTable<int> table;
  // Enough keys to grow the slot array several times; the second round finds them all again.
  for (int round = 0; round < 2; ++round) {
    // A new key starts at zero, so two rounds leave 2 in each entry.
    for (int i = 0; i < 5000; ++i) ++valueFor(table, "key:" + std::to_string(i));
  }
  ASSERT_EQ(table.entries.size(), 5000u);
  for (int i = 0; i < 5000; ++i) {
    EXPECT_EQ(table.entries[i].key, "key:" + std::to_string(i));
    const int* count = findValue(table, "key:" + std::to_string(i));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(*count, 2);
  }
  EXPECT_EQ(findValue(table, "key:5000"), nullptr);
  EXPECT_EQ(findValue(table, "KEY:1"), nullptr);
  EXPECT_EQ(findValue(table, ""), nullptr);
  ++valueFor(table, "");
  EXPECT_EQ(*findValue(table, ""), 1);
}

TEST(TextArena, StoredTextStaysInPlace) {
  TextArena arena;
  const std::string big(TextArena::blockSize + 10, 'x');
  const std::string_view a = storeInArena(arena, "first");
  const std::string_view b = storeInArena(arena, big);
  const std::string_view c = storeInArena(arena, "third");
  // Compared only after all three stores, so a store that disturbed earlier text would show here.
  EXPECT_EQ(a, "first");
  EXPECT_EQ(b, big);
  EXPECT_EQ(c, "third");
}
