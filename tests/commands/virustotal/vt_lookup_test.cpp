/*
 * Checks the arithmetic that paces lookups and the strict reading of a malicious count, both
 * through plain calls without any network.
 */
#include "commands/virustotal/vt_lookup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "general/errors.h"

namespace {

// The pause is 60000 ms divided by the rate, rounded down: 7 gives 8571, and three such pauses
// make 25713 ms, estimated as 25 seconds. Above 60000 no pause is left.
TEST(VtLookup, PauseAndEstimateFollowTheRate) {
  struct Case {
    int64_t rate;
    int64_t entries;
    int64_t pause;
    int64_t estimate;
  } cases[] = {
      {7, 3, 8571, 25},
      {4, 10, 15000, 150},
      {1, 2, 60000, 120},
      {60000, 1000, 1, 1},
      {60001, 5, 0, 0},
      {std::numeric_limits<int64_t>::max(), 5, 0, 0},
      {4, 0, 15000, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pauseMilliseconds(c.rate), c.pause) << c.rate;
    EXPECT_EQ(estimatedSeconds(c.entries, c.rate), c.estimate) << c.rate;
  }
}

TEST(VtLookup, MaliciousCountsAreWholeNumbersOfAnyLength) {
  struct Case {
    const char* cell;
    bool malicious;
  } cases[] = {
      {"0", false}, {"12", true}, {"-3", false}, {"+5", true}, {"000", false}, {"-0", false},
      {"99999999999999999999999", true},
  };
  for (const Case& c : cases) EXPECT_EQ(isMaliciousCount(c.cell, "e"), c.malicious) << c.cell;
  for (const char* cell : {"Unknown", "", "+", "-", "1.5", " 5", "5 ", "0x1"}) {
    try {
      isMaliciousCount(cell, "bad.example");
      // Reached only when the call returned; without it, a cell wrongly accepted would pass
      // unnoticed.
      ADD_FAILURE() << cell;
    } catch (const UnhandledError& error) {
      EXPECT_EQ(std::string(error.what()),
                "the MaliciousCount of bad.example is not a whole number: " + std::string(cell));
      EXPECT_EQ(error.kind, "ValueError");
    }
  }
}

}  // namespace
