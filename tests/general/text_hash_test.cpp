#include "general/text_hash.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

TEST(TextHash, ValuesCraftedAgainstTheUnseededHashSpreadOut) {
  // Texts whose unseeded standard hash shares its low 10 bits, so that they would all share a slot
  // of a 1,024-slot table; under the keyed hash they fall as random values do.
  std::vector<std::string> crafted;
  for (int i = 0; crafted.size() < 64; ++i) {
    std::string text = "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256);
    if ((std::hash<std::string_view>{}(text) & 1023) == 0) crafted.push_back(text);
  }
  std::set<uint64_t> slots;
  for (const std::string& text : crafted) {
    EXPECT_EQ(textHash(text), textHash(std::string(text)));  // the same within a run
    EXPECT_EQ(TextHash{}(text), textHash(text));
    slots.insert(textHash(text) & 1023);
  }
  // 64 random draws from 1,024 slots give about 62 distinct ones; fewer than 50 is all but
  // impossible.
  EXPECT_GE(slots.size(), 50u);
}

}  // namespace
