#pragma once
// The memory that the answers of a look-up run hold together, bounded whatever the service sends
// and however many workers receive at once. An answer takes an allowance of answerAllowanceBytes
// with its first byte, out of answerAllowances for the run; one answer at a time may hold more,
// up to what the bounds of a body and of its element allow. An answer holds its share until the
// main thread has taken its result, or its look-up has failed. An answer waits only while it holds
// no more than an allowance, and the one past its allowance never waits: every wait ends when the
// main thread takes a result, which it does without waiting for any share.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>

// Ordinary answers, their inflated body, their element and their cells together, stay well within
// an allowance (an answer of 38 KB holds some 150 KB).
inline constexpr size_t answerAllowanceBytes = size_t{1} << 20;
inline constexpr size_t answerAllowances = 256;

struct AnswerBudget {
  std::mutex mutex;
  std::condition_variable returned;  // an allowance or the share beyond one was given back
  size_t allowancesTaken = 0;
  bool beyondTaken = false;
};

// One answer's share of a budget, given back when it is destroyed. A share of no budget holds
// nothing and never waits.
struct AnswerShare {
  AnswerBudget* budget = nullptr;
  const std::atomic<bool>* abandon = nullptr;  // when raised, a wait ends: the look-up is called off
  bool allowance = false;
  bool beyond = false;  // the one share beyond an allowance
  AnswerShare() = default;
  AnswerShare(AnswerBudget& budget, const std::atomic<bool>* abandon);
  AnswerShare(AnswerShare&& other) noexcept;
  AnswerShare& operator=(AnswerShare&& other) noexcept;
  AnswerShare(const AnswerShare&) = delete;
  AnswerShare& operator=(const AnswerShare&) = delete;
  ~AnswerShare();
};

// Makes the allocator give a block of answerAllowanceBytes / 4 or more back to the system as soon
// as it is freed. By default it raises that threshold to the largest block freed, up to 32 MiB,
// and keeps up to twice as much at the top of each thread's arena: a large answer then left some
// 64 MiB with the arena of each worker that ever read one (15 workers kept 1 GB). Called before
// the run's first request; it holds for the rest of the process, a look-up run.
void returnLargeBlocksAtOnce();

// Told the bytes that the answer holds now, all its copies together: the first call takes the
// allowance, waiting while all are taken; bytes past the allowance take the share beyond it,
// waiting while another answer holds that; bytes within the allowance give that share back. A
// wait that `abandon` ends raises "the look-up was called off" [HttpError].
void holdAnswerBytes(AnswerShare& share, size_t bytes);
