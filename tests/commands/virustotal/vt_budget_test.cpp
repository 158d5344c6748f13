#include "commands/virustotal/vt_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "general/errors.h"

namespace {

using namespace std::chrono_literals;

// Holds `bytes` for the share on another thread; the future is ready once the hold returned.
std::future<void> holdLater(AnswerShare& share, size_t bytes) {
  return std::async(std::launch::async, [&share, bytes] { holdAnswerBytes(share, bytes); });
}

bool waits(std::future<void>& hold) { return hold.wait_for(100ms) == std::future_status::timeout; }

TEST(VtBudget, AnAnswerWaitsForAnAllowanceWhileAllAreHeld) {
  AnswerBudget budget;
  std::vector<AnswerShare> held;
  for (size_t i = 0; i < answerAllowances; ++i) {
    held.emplace_back(budget, nullptr);
    holdAnswerBytes(held.back(), 1);
  }
  EXPECT_EQ(budget.allowancesTaken, answerAllowances);
  AnswerShare next(budget, nullptr);
  std::future<void> hold = holdLater(next, 1);
  EXPECT_TRUE(waits(hold));
  held.pop_back();  // a result taken by the main thread gives its allowance back
  hold.get();
  EXPECT_TRUE(next.allowance);
  // Within its allowance a share holds what it likes without waiting; one of no budget never waits.
  holdAnswerBytes(next, answerAllowanceBytes);
  AnswerShare none;
  holdAnswerBytes(none, size_t{1} << 40);
  EXPECT_FALSE(none.allowance || none.beyond);
}

TEST(VtBudget, OneAnswerAtATimeGoesPastItsAllowance) {
  AnswerBudget budget;
  AnswerShare first(budget, nullptr);
  AnswerShare second(budget, nullptr);
  holdAnswerBytes(first, answerAllowanceBytes + 1);
  EXPECT_TRUE(first.beyond);
  std::future<void> hold = holdLater(second, size_t{64} << 20);
  EXPECT_TRUE(waits(hold));
  // Back within its allowance, the first lets the second go on.
  holdAnswerBytes(first, 100);
  hold.get();
  EXPECT_TRUE(second.beyond);
  EXPECT_FALSE(first.beyond);
  hold = holdLater(first, answerAllowanceBytes * 2);
  EXPECT_TRUE(waits(hold));
  second = AnswerShare();  // given back when the result is gone
  hold.get();
  EXPECT_TRUE(first.beyond);
  EXPECT_EQ(budget.allowancesTaken, 1u);
}

TEST(VtBudget, AWaitEndsWhenTheLookUpIsCalledOff) {
  AnswerBudget budget;
  std::atomic<bool> abandon{false};
  AnswerShare first(budget, &abandon);
  AnswerShare second(budget, &abandon);
  holdAnswerBytes(first, answerAllowanceBytes * 3);
  std::future<void> hold = holdLater(second, answerAllowanceBytes * 3);
  EXPECT_TRUE(waits(hold));
  abandon = true;
  try {
    hold.get();
    ADD_FAILURE() << "the wait did not end";
  } catch (const UnhandledError& error) {
    EXPECT_EQ(std::string(error.what()), "the look-up was called off");
    EXPECT_EQ(error.kind, "HttpError");
  }
  EXPECT_FALSE(second.beyond);
}

}  // namespace
