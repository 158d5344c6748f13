#pragma once
// The worker threads. The pool is started on first use with one thread per processor this process
// may run on (at least one, at most 256) and joined when the process exits. A task is any callable;
// spawn moves the task and its arguments into the queue, so the caller may drop its own values as
// soon as spawn returns. Tasks run in the order they were spawned, several at once.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

struct WorkerPool {
  std::vector<std::thread> threads;
  std::mutex mutex;
  std::condition_variable taskQueued;  // a task was queued, or the pool is stopping
  std::condition_variable tasksEnded;  // `unfinished` went down
  std::deque<std::function<void()>> queue;
  // The tasks being called off, swapped out of the queue: made with the pool, so that calling them
  // off allocates nothing.
  std::deque<std::function<void()>> dropped;
  size_t unfinished = 0;  // queued and running tasks
  bool stopping = false;
  // Raised while the tasks of a run are being called off: long operations inside a task (an
  // HTTPS transfer) watch it and give up early.
  std::atomic<bool> cancelled{false};
  std::exception_ptr failure;  // the first error that escaped a task
  WorkerPool() = default;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();  // drops queued tasks, waits for running ones, joins the threads
};

// The process's pool, started on the first call.
WorkerPool& workerPool();
// A pool of its own with the given number of threads (at least one). The threads never take a
// run-ending signal (Ctrl-C, a kill): the main thread handles it, as in a run without workers. A
// thread that cannot be started ends the run ("cannot start a thread: <reason>"
// [OutOfMemoryError]) once the threads started before it are joined.
void startWorkerPool(WorkerPool& pool, size_t threadCount);
// min(processors this process may run on, 256), at least one.
size_t workerThreadCount();

void spawnTask(WorkerPool& pool, std::function<void()> task);

// Runs task(args...) on a worker; the arguments are moved (or copied, for lvalues) into the task.
template <typename Task, typename... Args>
void spawn(WorkerPool& pool, Task task, Args&&... args) {
  spawnTask(pool, [task = std::move(task), arguments = std::make_tuple(std::forward<Args>(args)...)]() mutable {
    std::apply(task, std::move(arguments));
  });
}

// Waits until every spawned task has ended, then rethrows the first error that escaped a task.
void waitForAllTasks(WorkerPool& pool);

// Calls the tasks off: drops those not started yet, raises `cancelled` while the running ones end,
// then lowers it again. Never throws and allocates nothing; used when a run ends early, so that no
// task outlives what it refers to, and as the pool is destroyed. One thread at a time calls it.
void cancelAllTasks(WorkerPool& pool) noexcept;
