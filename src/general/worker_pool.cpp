#include "general/worker_pool.h"

#include <sched.h>

#include <algorithm>

#include "general/signals.h"
#include "general/thread_start.h"

namespace {

void runWorker(WorkerPool& pool) {
  std::unique_lock lock(pool.mutex);
  for (;;) {
    pool.taskQueued.wait(lock, [&] { return pool.stopping || !pool.queue.empty(); });
    if (pool.queue.empty()) return;  // stopping, nothing left
    std::function<void()> task = std::move(pool.queue.front());
    pool.queue.pop_front();
    lock.unlock();
    try {
      task();
    } catch (...) {
      // An error must never leave the thread (that would abort the process): keep the first.
      const std::lock_guard failureLock(pool.mutex);
      if (!pool.failure) pool.failure = std::current_exception();
    }
    task = nullptr;  // the task's arguments are released before it counts as ended
    lock.lock();
    --pool.unfinished;
    pool.tasksEnded.notify_all();
  }
}

// Lets the threads end once the queue is empty and joins them: the pool is left without threads,
// as it was before it was started.
void stopThreads(WorkerPool& pool) {
  {
    const std::lock_guard lock(pool.mutex);
    pool.stopping = true;
  }
  pool.taskQueued.notify_all();
  for (std::thread& thread : pool.threads) thread.join();
  pool.threads.clear();
  pool.stopping = false;
}

}  // namespace

size_t workerThreadCount() {
  size_t count = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) count = static_cast<size_t>(CPU_COUNT(&set));
  if (count == 0) count = std::thread::hardware_concurrency();
  return std::clamp<size_t>(count, 1, 256);
}

void startWorkerPool(WorkerPool& pool, size_t threadCount) {
  threadCount = std::max<size_t>(threadCount, 1);
  pool.threads.reserve(threadCount);
  // The threads start with the run-ending signals blocked, so that they always reach the main
  // thread, which keeps them away while it writes out what their handlers would write out too.
  const RunEndingSignalsBlocked blocked;
  try {
    for (size_t i = 0; i < threadCount; ++i) pool.threads.push_back(startThread(runWorker, std::ref(pool)));
  } catch (...) {
    // The run does not go on with fewer threads than asked for: those started are joined first.
    stopThreads(pool);
    throw;
  }
}

WorkerPool& workerPool() {
  static WorkerPool pool;
  // Not std::call_once: an error that leaves it (a thread that cannot start, memory that cannot be
  // had) passes through the C library's pthread_once, whose unwinding first loads the unwinder
  // library, and ends the process when that takes memory that cannot be had.
  static std::atomic<bool> started{false};
  static std::mutex starting;
  if (!started.load(std::memory_order_acquire)) {
    const std::lock_guard lock(starting);
    if (!started.load(std::memory_order_relaxed)) {
      startWorkerPool(pool, workerThreadCount());
      started.store(true, std::memory_order_release);
    }
  }
  return pool;
}

WorkerPool::~WorkerPool() {
  cancelAllTasks(*this);
  stopThreads(*this);
}

void spawnTask(WorkerPool& pool, std::function<void()> task) {
  {
    const std::lock_guard lock(pool.mutex);
    pool.queue.push_back(std::move(task));
    ++pool.unfinished;
  }
  pool.taskQueued.notify_one();
}

void waitForAllTasks(WorkerPool& pool) {
  std::unique_lock lock(pool.mutex);
  pool.tasksEnded.wait(lock, [&] { return pool.unfinished == 0; });
  if (pool.failure) std::rethrow_exception(std::exchange(pool.failure, nullptr));
}

void cancelAllTasks(WorkerPool& pool) noexcept {
  std::unique_lock lock(pool.mutex);
  pool.dropped.swap(pool.queue);
  pool.unfinished -= pool.dropped.size();
  pool.cancelled = true;
  pool.tasksEnded.wait(lock, [&] { return pool.unfinished == 0; });
  pool.cancelled = false;
  pool.failure = nullptr;
  lock.unlock();
  // The arguments of the tasks that never ran are released outside the lock; a deque that is
  // cleared keeps the block it had, so nothing is allocated.
  pool.dropped.clear();
}
