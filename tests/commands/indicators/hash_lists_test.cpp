#include "commands/indicators/hash_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct HashCase {
  std::string hashes;
  std::vector<std::vector<std::string>> values;  // sorted, per kind
  std::array<int64_t, HashKindCount> counts;
};

std::vector<std::string> sortedValues(const IndicatorSet& set) {
  std::vector<std::string> values;
  for (size_t index = 0; index < indicatorCount(set); ++index) values.emplace_back(indicatorAt(set, index));
  std::sort(values.begin(), values.end());
  return values;
}

TEST(AddHashes, SplitsNamedPiecesExactly) {
  const HashCase cases[] = {
      {"SHA1=A,MD5=B,SHA256=C,IMPHASH=D", {{"B"}, {"A"}, {"C"}, {"D"}}, {1, 1, 1, 1}},
      {"MD5=", {{""}, {}, {}, {}}, {1, 0, 0, 0}},
      {"MD5=A=B", {{"A"}, {}, {}, {}}, {1, 0, 0, 0}},
      {"MD5=A,MD5=B", {{"A", "B"}, {}, {}, {}}, {2, 0, 0, 0}},
      {"MD5=A,MD5=A", {{"A"}, {}, {}, {}}, {2, 0, 0, 0}},
      // Names are exact: no case folding, no trimming, no other algorithms.
      {"md5=A,Md5=A,SHA384=X,SHA1=X, MD5=A", {{}, {"X"}, {}, {}}, {0, 1, 0, 0}},
      // Pieces without "=" carry no value and are passed over, the rest of the text still counts.
      {"MD5,SHA1,SHA256,IMPHASH,IMPHASH=I", {{}, {}, {}, {"I"}}, {0, 0, 0, 1}},
      {"", {{}, {}, {}, {}}, {0, 0, 0, 0}},
      {",,=,MD5=a b", {{"a b"}, {}, {}, {}}, {1, 0, 0, 0}},
      // A value that spans a line break is no hash and is neither listed nor counted.
      {"MD5=A\r\nB,SHA1=C", {{}, {"C"}, {}, {}}, {0, 1, 0, 0}},
  };
  for (const HashCase& c : cases) {
    HashLists lists;
    addHashes(lists, c.hashes);
    for (size_t kind = 0; kind < HashKindCount; ++kind) {
      EXPECT_EQ(sortedValues(lists.sets[kind]), c.values[kind]) << c.hashes << " kind " << kind;
    }
    EXPECT_EQ(lists.counts, c.counts) << c.hashes;
  }
}

}  // namespace
