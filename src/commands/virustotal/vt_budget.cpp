#include "commands/virustotal/vt_budget.h"

#include <malloc.h>

#include <chrono>
#include <utility>

#include "general/errors.h"

namespace {

// The run's tasks are called off by raising a flag, without a notification: a wait looks at it
// this often.
constexpr std::chrono::milliseconds abandonCheck(20);

void giveBack(AnswerShare& share) noexcept {
  if (share.budget == nullptr || (!share.allowance && !share.beyond)) return;
  {
    const std::lock_guard lock(share.budget->mutex);
    if (share.allowance) --share.budget->allowancesTaken;
    if (share.beyond) share.budget->beyondTaken = false;
  }
  share.allowance = false;
  share.beyond = false;
  share.budget->returned.notify_all();
}

// Waits until `available` holds, under the budget's lock.
template <typename Condition>
void waitFor(AnswerShare& share, std::unique_lock<std::mutex>& lock, Condition available) {
  while (!available()) {
    if (share.abandon != nullptr && share.abandon->load()) raiseError("the look-up was called off", "HttpError");
    share.budget->returned.wait_for(lock, abandonCheck);
  }
}

}  // namespace

void returnLargeBlocksAtOnce() {
  // Setting the threshold also keeps the one for trimming an arena's top at its default, 128 KiB.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(answerAllowanceBytes / 4));
}

AnswerShare::AnswerShare(AnswerBudget& budget, const std::atomic<bool>* abandon) : budget(&budget), abandon(abandon) {}

AnswerShare::AnswerShare(AnswerShare&& other) noexcept
    : budget(std::exchange(other.budget, nullptr)),
      abandon(other.abandon),
      allowance(std::exchange(other.allowance, false)),
      beyond(std::exchange(other.beyond, false)) {}

AnswerShare& AnswerShare::operator=(AnswerShare&& other) noexcept {
  if (this != &other) {
    giveBack(*this);
    budget = std::exchange(other.budget, nullptr);
    abandon = other.abandon;
    allowance = std::exchange(other.allowance, false);
    beyond = std::exchange(other.beyond, false);
  }
  return *this;
}

AnswerShare::~AnswerShare() { giveBack(*this); }

void holdAnswerBytes(AnswerShare& share, size_t bytes) {
  AnswerBudget* budget = share.budget;
  if (budget == nullptr) return;
  if (share.allowance && (bytes > answerAllowanceBytes) == share.beyond) return;
  std::unique_lock lock(budget->mutex);
  if (!share.allowance) {
    waitFor(share, lock, [&] { return budget->allowancesTaken < answerAllowances; });
    ++budget->allowancesTaken;
    share.allowance = true;
  }
  if (bytes > answerAllowanceBytes && !share.beyond) {
    waitFor(share, lock, [&] { return !budget->beyondTaken; });
    budget->beyondTaken = true;
    share.beyond = true;
  } else if (bytes <= answerAllowanceBytes && share.beyond) {
    budget->beyondTaken = false;
    share.beyond = false;
    lock.unlock();
    budget->returned.notify_all();
  }
}
