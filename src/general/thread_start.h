#pragma once
// Starting a thread. A thread that cannot be had (no room for its stack, or the user may run no
// more) ends the run with "cannot start a thread: <reason>" [OutOfMemoryError], where std::thread
// would raise a bare std::system_error that names neither what failed nor a kind of ours.
#include <system_error>
#include <thread>
#include <utility>

[[noreturn]] void raiseThreadStartFailure(const std::system_error& error);

template <typename Function, typename... Args>
std::thread startThread(Function&& function, Args&&... args) {
  try {
    return std::thread(std::forward<Function>(function), std::forward<Args>(args)...);
  } catch (const std::system_error& error) {
    raiseThreadStartFailure(error);
  }
}
