#include "general/worker_pool.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "general/channel.h"

namespace {

using namespace std::chrono_literals;

TEST(WorkerPool, ThreadsLeaveInterruptsToTheMainThread) {
  WorkerPool pool;
  startWorkerPool(pool, 2);
  Channel<bool> blocked;
  spawn(pool, [&blocked] {
    sigset_t mask;
    // With a null set, pthread_sigmask changes nothing and only reports the calling thread's mask,
    // here that of the worker.
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    send(blocked, sigismember(&mask, SIGINT) == 1);
  });
  EXPECT_TRUE(receive(blocked));
  // The channel is declared after the pool and so destroyed before it; waiting lets the task get
  // out of send first.
  waitForAllTasks(pool);
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  EXPECT_EQ(sigismember(&mask, SIGINT), 0);  // the caller's own mask is left as it was
}

TEST(WorkerPool, EveryTaskRunsOnceWithItsOwnArgumentsAndAnswersOnTheChannel) {
  WorkerPool pool;
  startWorkerPool(pool, 4);
  Channel<std::string> channel;
  std::string text;
  for (int i = 0; i < 200; ++i) {
    // The same string is overwritten on each pass while earlier tasks may still be queued, so
    // spawn has to keep its own copy of the arguments. With a reference, index 0 could arrive
    // paired with a later entry.
    text = "entry " + std::to_string(i);
    spawn(
        pool, [&channel](const std::string& entry, int index) { send(channel, entry + "/" + std::to_string(index)); },
        text, i);
  }
  std::set<std::string> received;
  // Answers come in no fixed order. Exactly 200 are taken, so a repeated one would leave the set
  // smaller than 200.
  for (int i = 0; i < 200; ++i) received.insert(receive(channel));
  waitForAllTasks(pool);
  EXPECT_EQ(received.size(), 200u);
  EXPECT_EQ(received.count("entry 0/0"), 1u);
  EXPECT_EQ(received.count("entry 199/199"), 1u);
}

TEST(WorkerPool, AskingForNoThreadsStillGivesOne) {
  WorkerPool pool;
  startWorkerPool(pool, 0);
  EXPECT_EQ(pool.threads.size(), 1u);
  Channel<int> channel;
  spawn(pool, [&channel] { send(channel, 7); });
  EXPECT_EQ(receive(channel), 7);
  const size_t count = workerThreadCount();
  EXPECT_GE(count, 1u);
  EXPECT_LE(count, 256u);
}

TEST(WorkerPool, AnErrorLeavingATaskIsKeptAndRethrownOnceByTheWait) {
  WorkerPool pool;
  startWorkerPool(pool, 2);
  spawn(pool, [] { throw std::runtime_error("first"); });
  spawn(pool, [] {});
  EXPECT_THROW(waitForAllTasks(pool), std::runtime_error);
  // The first wait has handed the error over, so the second must find none left.
  EXPECT_NO_THROW(waitForAllTasks(pool));
}

TEST(WorkerPool, CancellingDropsQueuedTasksAndSignalsRunningOnes) {
  WorkerPool pool;
  // A single thread, so the five later tasks have to stay queued while the first one spins.
  startWorkerPool(pool, 1);
  std::atomic<bool> started{false};
  std::atomic<bool> sawCancel{false};
  std::atomic<int> laterRuns{0};
  spawn(pool, [&] {
    started = true;
    while (!pool.cancelled) std::this_thread::sleep_for(1ms);
    sawCancel = true;
  });
  for (int i = 0; i < 5; ++i) spawn(pool, [&] { ++laterRuns; });
  while (!started) std::this_thread::sleep_for(1ms);
  // Cancelling only after the first task has started matters: still queued, it could be dropped
  // and sawCancel would stay false. The checks that follow at once also require this call to
  // return only when the running task has ended.
  cancelAllTasks(pool);
  EXPECT_TRUE(sawCancel);
  EXPECT_EQ(laterRuns, 0);
  EXPECT_FALSE(pool.cancelled);
  // The pool serves the next run as before.
  spawn(pool, [&] { ++laterRuns; });
  waitForAllTasks(pool);
  EXPECT_EQ(laterRuns, 1);
}

TEST(Channel, AFailureOvertakesWaitingMessagesAndOnlyTheFirstIsKept) {
  Channel<int> channel;
  send(channel, 1);
  sendFailure(channel, std::make_exception_ptr(std::runtime_error("first")));
  sendFailure(channel, std::make_exception_ptr(std::runtime_error("second")));
  try {
    receive(channel);
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "first");
  }
}

TEST(Channel, ReceiveBeforeTakesWhatArrivesUntilItsDeadlineAndEndsEarlyOnAFailure) {
  Channel<int> channel;
  int message = 0;
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(receiveBefore(channel, before + 20ms, message));
  EXPECT_GE(std::chrono::steady_clock::now() - before, 20ms);
  send(channel, 1);
  EXPECT_TRUE(receiveBefore(channel, before, message));  // a message already there, past the deadline
  EXPECT_EQ(message, 1);
  std::thread sending([&] {
    std::this_thread::sleep_for(20ms);
    send(channel, 2);
    std::this_thread::sleep_for(20ms);
    sendFailure(channel, std::make_exception_ptr(std::runtime_error("failed")));
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(receiveBefore(channel, start + 60s, message));
  EXPECT_EQ(message, 2);
  EXPECT_THROW(receiveBefore(channel, start + 60s, message), std::runtime_error);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  sending.join();
}

}  // namespace
